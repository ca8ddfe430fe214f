/*
 * Runs a child program on three pipes and gathers its output and exit status. After the spawn a
 * single poll loop both feeds the input and drains the two outputs, so neither process can block
 * the other on a full pipe. The loop ends when both outputs have closed or the deadline has
 * passed, and the child is then reaped. Descriptor objects own the pipe ends, and closing them at
 * the right moment is what signals end of stream.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <system_error>

extern char** environ;

namespace kestrow::test_support {
namespace {

// Closes its descriptor when it goes out of scope, so an early throw leaks nothing.
class Descriptor {
  public:
    Descriptor() = default;
    // A copy would close the same number twice, the second time perhaps after it had been reused.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void close() { reset(-1); }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    // Negative means none is held; 0 is a valid descriptor.
    int fd_ = -1;
};

struct PipeEnds {
    Descriptor read;
    Descriptor write;
};

void makePipe(PipeEnds& ends) {
    std::array<int, 2> fds{};
    // Close-on-exec keeps the child from inheriting the original ends. Holding the write end of
    // its own input, it would never see that input end. The copies made by dup2 lose the flag and
    // stay open.
    if (pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    ends.read.reset(fds[0]);
    ends.write.reset(fds[1]);
}

// Reads what is there; closes the descriptor at the end of the stream.
void drain(Descriptor& fd, std::string& into) {
    // One call takes at most 4096 bytes; poll reports the rest again on the next round.
    std::array<char, 4096> buffer{};
    const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
    if (count > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.close();
    }
}

}  // namespace

EngineRun runEngine(const std::string& program, std::string_view input,
                    std::chrono::milliseconds timeout, const std::vector<std::string>& arguments) {
    // The engine may stop reading ("quit") before all input is written: a write then fails
    // with EPIPE instead of killing the test program.
    static const bool pipeSignalIgnored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)pipeSignalIgnored;

    PipeEnds toEngine;
    PipeEnds fromEngine;
    PipeEnds errorsFromEngine;
    makePipe(toEngine);
    makePipe(fromEngine);
    makePipe(errorsFromEngine);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toEngine.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromEngine.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorsFromEngine.write.get(), STDERR_FILENO);
    // The engine gets the ordinary signal dispositions, not the test's ignored SIGPIPE.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // Ignored signals stay ignored across exec, so SIGPIPE must be reset explicitly. This set and
    // the mask below take effect only through the flags set last.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigmask(&attributes, &noMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // argv needs writable char pointers, so the const arguments are copied. The copies must stay
    // unchanged until the spawn, as argv points into them.
    std::string path = program;
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {path.data()};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent still held the child's write ends, its reads would never reach end of
    // stream; while it held the read end, writing to a finished child would not fail.
    toEngine.read.close();
    fromEngine.write.close();
    errorsFromEngine.write.close();
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) {
        throw std::system_error(spawned, std::generic_category(), "posix_spawn " + path);
    }

    EngineRun run;
    // A ready pipe may have less room than the remaining input. A blocking write would then stall
    // here while the child waits for its own output to be drained.
    fcntl(toEngine.write.get(), F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    // With nothing to send, the loop's close after the last byte would never be reached.
    if (input.empty()) {
        toEngine.write.close();
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fromEngine.read.open() || errorsFromEngine.read.open()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Rounded down to whole milliseconds, so 0.6 ms left already counts as expired.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        std::array<pollfd, 3> polled{};
        nfds_t count = 0;
        std::array<Descriptor*, 3> polledDescriptors{};
        // Packs the open descriptors at the front of both arrays, so index i means the same pipe
        // in each.
        const auto watch = [&](Descriptor& fd, short events) {
            if (fd.open()) {
                polled[count] = pollfd{fd.get(), events, 0};
                polledDescriptors[count] = &fd;
                ++count;
            }
        };
        watch(fromEngine.read, POLLIN);
        watch(errorsFromEngine.read, POLLIN);
        watch(toEngine.write, POLLOUT);
        if (poll(polled.data(), count, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Hang-ups and errors are reported unrequested; the read or write below then finds the
            // end and closes the descriptor.
            if (polled[i].revents == 0) {
                continue;
            }
            Descriptor& fd = *polledDescriptors[i];
            if (&fd == &fromEngine.read) {
                drain(fd, run.output);
            } else if (&fd == &errorsFromEngine.read) {
                drain(fd, run.errorOutput);
            } else {
                const ssize_t sent =
                    ::write(fd.get(), input.data() + written, input.size() - written);
                if (sent > 0) {
                    // A write may be partial: if 65536 of 100000 bytes go out, the next one
                    // resumes with the remaining 34464.
                    written += static_cast<std::size_t>(sent);
                    if (written == input.size()) {
                        fd.close();
                    }
                } else if (sent < 0 && errno != EINTR && errno != EAGAIN) {
                    fd.close();  // the engine has stopped reading
                }
            }
        }
    }
    while (waitpid(pid, &run.waitStatus, 0) < 0 && errno == EINTR) {
    }
    return run;
}

}  // namespace kestrow::test_support
