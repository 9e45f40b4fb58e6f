// vormacodec: encodes raw or YUV4MPEG2 video into frame streams of the program's codec,
// decodes them back and prints what the frames hold. It drives the codec exactly as the
// video phone does: Start once, then SetInput, Encode and GetPicture per frame.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codec/CodecExceptions.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"
#include "tools/vormacodec/PictureQuality.h"
#include "tools/vormacodec/VideoFiles.h"

using namespace vorma::codec;
using vormacodec::ToolError;

namespace {

const char kUsage[] =
    "usage: vormacodec encode [--size WxH] [--format 3|5] [--quality Q] [--complexity K]\n"
    "                         [--keyint N] [--grey] [--recon FILE] [--fps F]\n"
    "                         [--encoder compatible|efficient] INPUT OUTPUT\n"
    "       vormacodec decode INPUT OUTPUT\n"
    "       vormacodec info INPUT\n"
    "INPUT/OUTPUT pictures: .bgr (raw frame buffers, blue-green-red, bottom line first)\n"
    "or .y4m (YUV4MPEG2 4:2:0, full-range BT.601); streams: 4-byte length + frame each.\n";

// Accepts the text only if all of it is a number: "12x" stops strtol at the x and is refused.
// errno is cleared first because strtol sets it only on overflow; where long has 32 bits, an
// overflowing text would otherwise come back as 2147483647 and pass the range check of --keyint.
int ParseInt(const std::string& option, const char* text, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < low || v > high)
        throw ToolError(option + " needs a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not \"" + text + "\"");
    return static_cast<int>(v);
}

// Parses the options, starts the encoder, then loops over the pictures: read, encode, fetch the
// encoder's own picture, write and count. Errors leave by exception, so the destructors of reader
// and writers close the files.
int Encode(int argc, char** argv) {
    int width = 0, height = 0, format = 5, quality = 50, complexity = 50, keyint = 50, fps = 20;
    int encoderKind = EncoderParameters::kCompatibleEncoder;
    bool colour = true;
    std::string recon;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Fetches the argument after the current option and moves i past it, so the loop does not
        // take the value for a file name. Call it once per option.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) throw ToolError(a + " needs a value");
            return argv[++i];
        };
        if (a == "--size") {
            const std::string v = value();
            // Splits at the first x: "352x288" gives 352 and 288. A second x stays in the height
            // text, which ParseInt refuses.
            const size_t x = v.find('x');
            if (x == std::string::npos) throw ToolError("--size needs WxH, not \"" + v + "\"");
            width = ParseInt("--size", v.substr(0, x).c_str(), 1, 65535);
            height = ParseInt("--size", v.substr(x + 1).c_str(), 1, 65535);
        } else if (a == "--format") {
            format = ParseInt(a, value(), 3, 5);
            // The range check above lets 4 through, so it is refused separately.
            if (format == 4) throw ToolError("--format must be 3 or 5");
        } else if (a == "--quality") {
            quality = ParseInt(a, value(), 0, 100);
        } else if (a == "--complexity") {
            complexity = ParseInt(a, value(), 0, 100);
        } else if (a == "--keyint") {
            keyint = ParseInt(a, value(), 0, 2147483647);
        } else if (a == "--fps") {
            fps = ParseInt(a, value(), 1, 1000);
        } else if (a == "--encoder") {
            const std::string v = value();
            if (v == "compatible")
                encoderKind = EncoderParameters::kCompatibleEncoder;
            else if (v == "efficient")
                encoderKind = EncoderParameters::kEfficientEncoder;
            else
                throw ToolError("--encoder must be compatible or efficient, not \"" + v + "\"");
        } else if (a == "--grey") {
            colour = false;
        } else if (a == "--recon") {
            recon = value();
        } else if (a.size() > 1 && a[0] == '-') {
            throw ToolError("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) throw ToolError("encode needs INPUT and OUTPUT");
    vormacodec::PictureReader reader(files[0], width, height);
    // Takes the size back from the reader, since a .y4m header overrides --size. Everything below
    // relies on these values.
    width = reader.Width();
    height = reader.Height();
    VideoEncoder encoder;
    // Started before the output files are opened, so a size the encoder refuses does not truncate
    // an existing output.
    if (!encoder.Start({width, height, format == 3 ? 0 : 1, keyint, colour ? 1 : 0, quality,
                        complexity, encoderKind}))
        throw ToolError("size " + std::to_string(width) + "x" + std::to_string(height) +
                        " is not supported by format " + std::to_string(format));
    vormacodec::StreamWriter stream(files[1]);
    std::unique_ptr<vormacodec::PictureWriter> reconWriter;
    if (!recon.empty()) reconWriter = std::make_unique<vormacodec::PictureWriter>(recon);

    const int32_t frameBytes = encoder.FrameBufferBytes();
    const int32_t capacity = width * height * 6;
    std::vector<uint8_t> input, picture(frameBytes), out(capacity);
    vormacodec::PictureQuality psnr;
    long frames = 0;
    double bytes = 0, seconds = 0;
    while (reader.Next(input)) {
        // Next shrinks or grows the vector to width * height * 3 bytes each time. If the encoder's
        // frame buffer is larger, the vector is extended so that SetInput can be given frameBytes
        // bytes.
        input.resize(std::max<size_t>(input.size(), frameBytes));
        // The clock covers SetInput and Encode only; file access, GetPicture and the statistics
        // stay out of the speed printed at the end.
        const auto t0 = std::chrono::steady_clock::now();
        int32_t n = 0;
        try {
            encoder.SetInput(input.data(), frameBytes);
            n = encoder.Encode(out.data(), capacity);
        } catch (const VideoEncoder::BufferOverflow&) {
            throw ToolError("frame " + std::to_string(frames) + " does not fit its buffer");
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Fetched after Encode, so it is the reconstruction of this frame, used for both --recon
        // and the PSNR.
        encoder.GetPicture(picture.data(), frameBytes);
        stream.Write(out.data(), n);
        if (reconWriter) reconWriter->Write(picture.data(), width, height);
        // Passes the pixel count of the picture, so padding at the end of the input vector is not
        // measured.
        psnr.Add(input.data(), picture.data(), static_cast<size_t>(width) * height);
        bytes += n;
        ++frames;
    }
    // An input without pictures gives 0 instead of a division by zero. In the rate below, 1250
    // bytes per frame at 20 fps make 1250 * 8 * 20 / 1000 = 200 kbit/s.
    const double average = frames ? bytes / frames : 0;
    std::printf("frames %ld, %.1f bytes per frame, %.1f kbit/s at %d fps\n", frames, average,
                average * 8 * fps / 1000, fps);
    std::printf("PSNR Y %.2f dB, blue %.2f dB, green %.2f dB, red %.2f dB\n", psnr.Psnr(0),
                psnr.Psnr(1), psnr.Psnr(2), psnr.Psnr(3));
    std::printf("encoding %.1f frames per second\n", seconds > 0 ? frames / seconds : 0.0);
    return 0;
}

// Decodes one frame as the program does; returns a damage description or "".
std::string DecodeOne(VideoDecoder& decoder, const std::vector<uint8_t>& frame) {
    try {
        // The checks run from the outside in: a frame that is refused or throws returns at once,
        // and only a decoded one is tested for truncation, size and block damage. The first
        // problem found is the one reported.
        if (decoder.Decode(frame.data(), static_cast<int32_t>(frame.size())) == 0)
            return "not a video frame";
    } catch (const VideoExc::MemoryException&) {
        return "announces a picture too large to decode";
    } catch (const MException& e) {
        return "damaged (error " + std::to_string(e.Code()) + ")";
    }
    if (decoder.LastFrameTruncated()) return "damaged: it ends before its contents";
    int32_t w = 0, h = 0;
    decoder.GetFrameSize(w, h);
    // A key frame may announce a width or height of 0, which no encoder writes.
    if (w == 0 || h == 0)
        return "damaged: an empty picture of " + std::to_string(w) + "x" + std::to_string(h);
    const auto& counts = decoder.Codec()->LastModeCounts();
    // The fourth count of each plane stands for damaged blocks; Info prints the first three as
    // copy, motion and intra.
    for (const auto& plane : counts.blocks)
        if (plane[3] != 0) return "damaged block data";
    return "";
}

// Damage does not stop the run. The problem goes to stderr, the decoder's current picture is still
// written if it has a size, and the exit status becomes 1. Errors of the stream file itself throw
// and end the run.
int Decode(int argc, char** argv) {
    if (argc != 4) throw ToolError("decode needs INPUT and OUTPUT");
    vormacodec::StreamReader stream(argv[2]);
    vormacodec::PictureWriter writer(argv[3]);
    VideoDecoder decoder;
    std::vector<uint8_t> frame, picture;
    long number = 0, damaged = 0;
    while (stream.Next(frame)) {
        const std::string problem = DecodeOne(decoder, frame);
        if (!problem.empty()) {
            std::fprintf(stderr, "vormacodec: frame %ld: %s\n", number, problem.c_str());
            ++damaged;
        }
        int32_t w = 0, h = 0;
        // Asked for again after each frame, because the size may change within a stream. A .raw
        // style output takes such a change, while a .y4m writer throws.
        decoder.GetFrameSize(w, h);
        // Counted before the skip below, so frame numbers in messages match positions in the
        // stream.
        ++number;
        // An empty picture has nothing to write; it is reported above.
        if (w == 0 || h == 0) continue;
        picture.resize(static_cast<size_t>(FrameBufferSize(w, h)));
        decoder.GetPicture(picture.data(), static_cast<int32_t>(picture.size()));
        writer.Write(picture.data(), w, h);
    }
    return damaged == 0 ? 0 : 1;
}

int Info(int argc, char** argv) {
    if (argc != 3) throw ToolError("info needs INPUT");
    vormacodec::StreamReader stream(argv[2]);
    VideoDecoder decoder;
    std::vector<uint8_t> frame;
    long number = 0, damaged = 0;
    while (stream.Next(frame)) {
        // Has to run before the codec is queried, since the values printed below describe the last
        // decoded frame.
        const std::string problem = DecodeOne(decoder, frame);
        const ContextDecoder& codec = *decoder.Codec();
        int32_t w = 0, h = 0;
        decoder.GetFrameSize(w, h);
        std::printf("frame %ld: %s %dx%d format %d %s %zu bytes", number,
                    codec.LastFrameWasKey() ? "key" : "inter", w, h, codec.ChromaFormat(),
                    codec.Colour() ? "colour" : "grey", frame.size());
        const char* names[3] = {"Y", "U", "V"};
        // A grey picture lists only its Y plane.
        for (int p = 0; p < (codec.Colour() ? 3 : 1); ++p) {
            const auto& c = codec.LastModeCounts().blocks[p];
            std::printf("  %s copy %d motion %d intra %d", names[p], c[0], c[1], c[2]);
        }
        // The problem is added to the frame's own line on stdout, whereas Decode sends it to
        // stderr.
        if (!problem.empty()) {
            std::printf("  (%s)", problem.c_str());
            ++damaged;
        }
        std::printf("\n");
        ++number;
    }
    return damaged == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A missing command prints the usage to stderr and returns 2; --help prints it to stdout and
    // returns 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // Every handler prints one line and falls through to the return of 1 at the end. Encode,
    // Decode and Info can therefore throw from any depth without cleaning up by hand.
    try {
        const std::string command = argv[1];
        if (command == "encode") return Encode(argc, argv);
        if (command == "decode") return Decode(argc, argv);
        if (command == "info") return Info(argc, argv);
        throw ToolError("unknown command \"" + command + "\" (encode, decode or info)");
    } catch (const ToolError& e) {
        std::fprintf(stderr, "vormacodec: %s\n", e.what());
    } catch (const VideoEncoder::OutOfMemory&) {
        std::fprintf(stderr, "vormacodec: not enough memory for the encoder\n");
    } catch (const VideoDecoder::OutOfMemory&) {
        std::fprintf(stderr, "vormacodec: not enough memory for the decoder\n");
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vormacodec: not enough memory\n");
    }
    return 1;
}
