#pragma once
// A JACK server of the test's own (jackd on the dummy backend, under a private server name, no
// real-time scheduling) and a MIDI input client that records what arrives, through the same
// dlopen'd JACK functions the standalone uses.
#include "jack_api.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace jack_test {

using Clock = std::chrono::steady_clock;

inline std::string find_jackd() {
    for (const char* path : {"/usr/bin/jackd", "/usr/local/bin/jackd"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

inline constexpr const char* NO_JACKD =
    "jackd is not installed (Debian package jackd2): the JACK port tests need it";

// jackd -n NAME --no-realtime -d dummy, killed and waited for at the end. JACK_DEFAULT_SERVER is set to
// NAME in this process, so every client of the test (and programs it starts) talks to this server.
class Server {
public:
    explicit Server(std::string name) : name_(std::move(name)) {}
    ~Server() { stop(); }

    // Starts the server and waits until a client can open; false when it does not come up.
    bool start(const clap_standalone::JackApi& jack, double seconds = 15) {
        const std::string jackd = find_jackd();
        if (jackd.empty()) return false;
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that crashes takes its server with it
            if (std::freopen("/dev/null", "w", stdout) == nullptr ||
                std::freopen("/dev/null", "w", stderr) == nullptr)
                ::_exit(126);
            ::execl(jackd.c_str(), "jackd", "-n", name_.c_str(), "--no-realtime", "-d", "dummy", "-r",
                    "48000", "-p", "256", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            jack_status_t status{};
            if (jack_client_t* probe = jack.client_open("harmel-probe", JackNoStartServer, &status)) {
                jack.client_close(probe);
                return true;
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, nullptr, WNOHANG) != pid_) {
            if (Clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }

    const std::string& name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// A client "harmel-test" with one MIDI input "in": every message of every cycle is appended to a
// fixed buffer as (size, bytes...), without locking or allocating in the callback.
class Receiver {
public:
    static constexpr const char* PORT = "harmel-test:in";

    explicit Receiver(const clap_standalone::JackApi& jack) : jack_(jack) {
        jack_status_t status{};
        client_ = jack.client_open("harmel-test", JackNoStartServer, &status);
        if (client_ == nullptr) return;
        port_ = jack.port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack.set_process_callback(client_, &Receiver::on_process, this);
        if (port_ == nullptr || jack.activate(client_) != 0) {
            jack.client_close(client_);
            client_ = nullptr;
        }
    }
    ~Receiver() {
        if (client_ == nullptr) return;
        jack_.deactivate(client_);
        jack_.client_close(client_);
    }
    bool ok() const { return client_ != nullptr; }

    // The messages received so far, in order.
    std::vector<std::vector<unsigned char>> messages() const {
        std::vector<std::vector<unsigned char>> out;
        const std::size_t end = used_.load(std::memory_order_acquire);
        for (std::size_t at = 0; at + 2 <= end;) {
            const std::size_t size = std::size_t(bytes_[at]) << 8 | bytes_[at + 1];
            out.emplace_back(bytes_.begin() + static_cast<std::ptrdiff_t>(at + 2),
                             bytes_.begin() + static_cast<std::ptrdiff_t>(at + 2 + size));
            at += 2 + size;
        }
        return out;
    }
    // Waits until at least `count` messages arrived.
    std::vector<std::vector<unsigned char>> wait_for(std::size_t count, double seconds = 5) const {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        auto got = messages();
        while (got.size() < count && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            got = messages();
        }
        return got;
    }
    // Ports connected to the input.
    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        if (const char** names = jack_.port_get_all_connections(client_, port_)) {
            for (const char** n = names; *n != nullptr; ++n)
                out.emplace_back(*n);
            jack_.free(names);
        }
        return out;
    }

private:
    static int on_process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Receiver*>(arg);
        void* buffer = self->jack_.port_get_buffer(self->port_, frames);
        const std::uint32_t n = self->jack_.midi_get_event_count(buffer);
        std::size_t used = self->used_.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < n; ++i) {
            jack_midi_event_t event{};
            if (self->jack_.midi_event_get(&event, buffer, i) != 0) continue;
            if (used + 2 + event.size > self->bytes_.size()) break;
            self->bytes_[used] = static_cast<unsigned char>(event.size >> 8);
            self->bytes_[used + 1] = static_cast<unsigned char>(event.size & 0xFF);
            std::copy(event.buffer, event.buffer + event.size,
                      self->bytes_.begin() + static_cast<std::ptrdiff_t>(used + 2));
            used += 2 + event.size;
        }
        self->used_.store(used, std::memory_order_release);
        return 0;
    }

    const clap_standalone::JackApi& jack_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::array<unsigned char, 1 << 20> bytes_{};
    std::atomic<std::size_t> used_{0};
};

} // namespace jack_test
