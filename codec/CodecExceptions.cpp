/*
 * Writes the codec's errors to stderr. MException chooses its text when printed, from the caller's
 * string or else the code, while VideoException composes its message in its own buffer when
 * constructed.
 */
#include "codec/CodecExceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorma::codec {

void MException::Print() const {
    // Only the pointer was stored, so the string has to outlive the exception.
    if (text_ != nullptr) {
        std::fputs(text_, stderr);
        return;
    }
    switch (code_) {
        case Undefined:
            std::fputs("\nUndefined exception occurred.", stderr);
            break;
        case System:
            // errno is read here, not at the throw, so a library call in between can change the
            // message.
            std::fprintf(stderr, "Error: %s\n", std::strerror(errno));
            break;
        case NoMemory:
            std::fputs("\nNot enough memory for this operation.", stderr);
            break;
        case Internal:
            std::fputs("\nInternal Error.", stderr);
            break;
        case Overflow:
            std::fputs("\nBuffer overflow.", stderr);
            break;
        // This code has no enumerator; code_ is a plain integer, so the case is still reachable.
        case 5:
            std::fputs("\nInvalid configuration file.", stderr);
            break;
        default:
            std::fprintf(stderr, "\nException number %d occurred.", static_cast<int>(code_));
    }
}

namespace VideoExc {

VideoException::VideoException() : VideoException("Unspesified video library exception.\n\r") {}

VideoException::VideoException(const char* text, const char* detail) {
    // Text beyond 511 characters is cut, and the result stays terminated.
    std::snprintf(text_, sizeof text_, "%s%s", text, detail != nullptr ? detail : "");
}

void VideoException::Print() const {
    std::fprintf(stderr, "%s\n", text_);
}

MemoryException::MemoryException(const char* detail)
    : VideoException("Out of memory.\n\r ", detail) {}

UnsupportedFunction::UnsupportedFunction() : VideoException("Unsupported function used.\n\r ") {}

}  // namespace VideoExc

}  // namespace vorma::codec
