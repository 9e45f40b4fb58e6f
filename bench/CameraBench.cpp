// What capturing costs: a scripted MJPEG camera (640 x 480, 30 pictures a second on its
// own) read through the real libv4l2 and grabbed 4 times a second as the phone does at
// "CaptureRate" 4, once with the device left at its own rate and once with the frame
// interval set from the capture rate. Prints the CPU time of the camera thread (where
// libv4l2 decodes and converts) and of the whole process, per second of capture.
//
//   build/release/bench/camera_bench [seconds per run, default 10]
//
// The scripted driver is preloaded by the program itself (it re-executes itself with
// LD_PRELOAD set), so it needs the test tree built.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "video/SampleGrabberCallback.h"
#include "video/V4l2CaptureSource.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

// CPU seconds of the thread named `name`, from /proc.
double ThreadCpu(const char* name) {
    double total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    while (const dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(dir + "/comm"), comm);
        if (comm != name) continue;
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        // Fields after the command in parentheses: state is field 3, utime 14, stime 15.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::vector<std::string> fields;
        std::size_t at = close + 2;
        while (at < stat.size()) {
            const std::size_t end = stat.find(' ', at);
            fields.push_back(stat.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (fields.size() > 12)
            total += (std::strtod(fields[11].c_str(), nullptr) +
                      std::strtod(fields[12].c_str(), nullptr)) /
                     tick;
    }
    closedir(tasks);
    return total;
}

struct Result {
    double cameraCpu = 0, processCpu = 0;
    int grabbed = 0;
    int deviceRate = 0;
};

Result Run(const std::string& node, int frameRate, double seconds) {
    vorma::SampleGrabberCallback slot;
    vorma::V4l2CaptureSource source(node);
    source.SetFrameRate(frameRate);
    Result r;
    if (!source.Start(640, 480, slot)) {
        std::fprintf(stderr, "the scripted camera did not start\n");
        std::exit(1);
    }
    std::vector<std::uint8_t> grab(640 * 480 * 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settle
    const double camera0 = ThreadCpu("vorma camera"), process0 = ProcessCpu();
    const auto start = Clock::now();
    auto next = start;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        next += std::chrono::milliseconds(250);  // the grab timer at CaptureRate 4
        std::this_thread::sleep_until(next);
        if (slot.IsFrameNew() && slot.SwapInto(grab, std::chrono::milliseconds(0))) ++r.grabbed;
    }
    r.cameraCpu = (ThreadCpu("vorma camera") - camera0) / seconds;
    r.processCpu = (ProcessCpu() - process0) / seconds;
    source.Stop();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (!dlsym(RTLD_DEFAULT, "scripted_camera_stats")) {
        setenv("LD_PRELOAD", VORMA_SCRIPTED_CAMERA, 1);
        execv("/proc/self/exe", argv);
        std::perror("re-executing with the scripted camera driver");
        return 1;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    char dir[] = "/tmp/vorma-camera-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string node = std::string(dir) + "/video0";
    std::ofstream(node) << "#scripted-camera\ncard Bench Camera\nformat MJPG 640x480\n"
                           "fps 30 25 20 15 10 5\ndetail\n";
    std::printf(
        "scripted MJPEG camera 640x480, 30 fps of its own; grabs every 250 ms, %.0f s each\n",
        seconds);
    std::printf("%-28s %12s %12s %8s\n", "", "camera CPU", "process CPU", "grabs/s");
    for (const auto& [label, rate] :
         {std::pair{"device rate (not set)", 0}, std::pair{"interval from CaptureRate 4", 4}}) {
        const Result r = Run(node, rate, seconds);
        std::printf("%-28s %11.1f%% %11.1f%% %8.2f\n", label, 100 * r.cameraCpu, 100 * r.processCpu,
                    r.grabbed / seconds);
    }
    unlink(node.c_str());
    rmdir(dir);
    return 0;
}
