#pragma once
// The MIDI tuning output of one plug-in: its setting (saved with the host's project), the producer
// that the runtime thread runs after every publication, and the one-message handoff from which the
// audio thread copies what to emit.
//
// Threads: the setting and the send request are atomics written by the host's main thread or the
// editor; produce() runs on the runtime thread only; take() on the audio thread only, without a lock
// or an allocation; the report of the last message is behind a mutex the editor only tries.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "harmel_core/midi_tuning.hpp"

namespace harmel_core::midi_tuning {

enum class Mode : std::uint8_t { Off = 0, NoteChanges = 1, BulkDump = 2 };

struct Setting {
    Mode mode = Mode::Off;
    Address address;
    bool operator==(const Setting& other) const {
        return mode == other.mode && address.device == other.address.device &&
               address.program == other.address.program;
    }
};

// {"mode":"off"|"notes"|"bulk","device":0…127,"program":0…127}, compact, in that order.
std::string setting_to_json(const Setting& setting);
std::expected<Setting, std::string> setting_from_json(std::string_view text);

// What the producer last handed to the audio thread.
struct SentReport {
    Mode mode = Mode::Off;
    std::uint16_t notes = 0;    // notes carried (128 for a dump)
    std::uint16_t bytes = 0;    // bytes of all its messages
    std::uint8_t messages = 0;  // SysEx messages
    std::uint32_t sequence = 0; // 0: nothing sent yet
    bool taken = false;         // the audio thread has emitted it
};

class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // [any] The setting; a change makes the next message a complete one.
    void set_setting(const Setting& setting) noexcept;
    Setting setting() const noexcept;
    // [any] The next message carries the whole table (activation, "Send now").
    void request_full_send() noexcept { full_requested_.store(true); }

    // [runtime] After a publication: hands over the messages that bring the receiver to `hz`, when the
    // setting is on, the previous message was taken and the pacing allows. `dt` is the time since the
    // previous call in seconds. Returns whether a message was handed over.
    bool produce(const Frequencies& hz, std::string_view name, double dt);

    // [audio] Copies the waiting messages, if any, and frees the handoff. No lock, no allocation.
    bool take(Messages& out) noexcept;

    // [editor] The last report, or nothing while the producer holds it.
    std::optional<SentReport> try_last_sent() const;
    SentReport last_sent() const;

private:
    using Name = std::array<char, NAME_SIZE>;

    std::atomic<std::uint32_t> setting_{ALL_DEVICES << 8};
    std::atomic<bool> full_requested_{false};
    std::atomic<bool> handoff_full_{false};
    Messages handoff_;

    // Runtime thread only.
    double clock_ = 0.0;
    Pacer pacer_;
    bool awaiting_take_ = false;
    std::size_t last_bytes_ = 0;
    bool full_pending_ = false;
    bool sent_valid_ = false;
    Setting sent_setting_;
    EncodedTable sent_{};
    Name sent_name_{};
    EncodedTable target_{};
    std::uint32_t sequence_ = 0;

    mutable std::mutex report_mutex_;
    SentReport report_;
};

} // namespace harmel_core::midi_tuning
