/*
 * Stores the tuning output setting as JSON and prepares the tuning messages for sending. produce
 * encodes the current frequencies, compares them with what was last sent, and writes a bulk dump,
 * a full set of note changes or only the changed notes into handoff_. The audio thread collects
 * handoff_ with take(). The handoff_full_ flag passes handoff_ between the two sides with
 * release/acquire ordering, and pacer_ spaces each send after the previous one. The setting sits
 * packed in one atomic word, and the last-send report sits behind report_mutex_.
 */
#include "harmel_core/midi_tuning_output.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace harmel_core::midi_tuning {

namespace {

// Indexed by the Mode value as cast, in both directions, so this order must follow Mode's values.
constexpr std::array<const char*, 3> MODE_NAMES{"off", "notes", "bulk"};

// Mode in bits 16-23, device in bits 8-15, program in bits 0-7. Mode 2 with device 0x10 and
// program 3 packs to 0x021003.
std::uint32_t pack(const Setting& s) {
    return (std::uint32_t{static_cast<std::uint8_t>(s.mode)} << 16) | (std::uint32_t{s.address.device} << 8) |
           s.address.program;
}

Setting unpack(std::uint32_t v) {
    return {static_cast<Mode>((v >> 16) & 0xFF),
            {static_cast<std::uint8_t>((v >> 8) & 0x7F), static_cast<std::uint8_t>(v & 0x7F)}};
}

} // namespace

std::string setting_to_json(const Setting& setting) {
    // ordered_json keeps the keys in insertion order, giving for example
    // {"mode":"bulk","device":16,"program":3}.
    nlohmann::ordered_json j;
    j["mode"] = MODE_NAMES[static_cast<std::size_t>(setting.mode)];
    j["device"] = setting.address.device;
    j["program"] = setting.address.program;
    return j.dump();
}

std::expected<Setting, std::string> setting_from_json(std::string_view text) {
    const std::string invalid = "Invalid MIDI tuning output setting";
    // Exceptions are turned off, so malformed text yields a discarded value instead of throwing.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::unexpected(invalid);
    const auto mode = j.find("mode");
    const auto device = j.find("device");
    const auto program = j.find("program");
    // Only integers pass: a float such as 1.0 is rejected. Unknown extra keys are ignored.
    if (mode == j.end() || !mode->is_string() || device == j.end() || !device->is_number_integer() ||
        program == j.end() || !program->is_number_integer())
        return std::unexpected(invalid);
    const auto name = std::find(MODE_NAMES.begin(), MODE_NAMES.end(), mode->get<std::string>());
    const auto d = device->get<std::int64_t>();
    const auto p = program->get<std::int64_t>();
    if (name == MODE_NAMES.end() || d < 0 || d > 127 || p < 0 || p > 127) return std::unexpected(invalid);
    return Setting{static_cast<Mode>(name - MODE_NAMES.begin()),
                   {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(p)}};
}

void Output::set_setting(const Setting& setting) noexcept {
    setting_.store(pack(setting));
}

Setting Output::setting() const noexcept {
    return unpack(setting_.load());
}

bool Output::produce(const Frequencies& hz, std::string_view name, double dt) {
    clock_ += std::max(0.0, dt);
    const Setting setting = this->setting();
    // A full resend requested from another thread is latched here, so it survives while output is
    // off or paced.
    if (full_requested_.exchange(false)) full_pending_ = true;
    if (setting.mode == Mode::Off) {
        // Forces a full send once output is switched back on.
        sent_valid_ = false;
        return false;
    }
    // The previous message has not been taken yet, and handoff_ must not be touched until it is.
    if (handoff_full_.load(std::memory_order_acquire)) return false;
    // The audio thread emitted the previous message no later than now: the pause it needs starts here.
    if (awaiting_take_) {
        awaiting_take_ = false;
        pacer_.sent(clock_, last_bytes_);
    }
    if (!pacer_.ready(clock_)) return false;

    encode_table(hz, target_);
    Name padded;
    padded.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), NAME_SIZE), padded.begin());
    const bool full = full_pending_ || !sent_valid_ || !(setting == sent_setting_);
    const bool bulk = setting.mode == Mode::BulkDump;
    // Nothing to send: the table is unchanged, and in bulk mode the name is unchanged too, since
    // only the bulk dump carries the name.
    if (!full && target_ == sent_ && (!bulk || padded == sent_name_)) return false;

    // Bulk dumps and full note changes cover every note; only the diff path reports fewer.
    std::size_t notes = NOTE_COUNT;
    if (bulk)
        bulk_dump(target_, name, setting.address, handoff_);
    else if (full)
        note_changes(target_, setting.address, handoff_);
    else
        notes = note_changes(sent_, target_, setting.address, handoff_);
    // Only the diff path can write no messages, and only when no note differs.
    if (handoff_.count == 0) {
        // Only the name changed while sending note changes: nothing to tell the receiver.
        sent_name_ = padded;
        return false;
    }
    // Release publishes the bytes written into handoff_ to take()'s acquire load.
    handoff_full_.store(true, std::memory_order_release);

    awaiting_take_ = true;
    last_bytes_ = handoff_.size();
    full_pending_ = false;
    sent_valid_ = true;
    sent_setting_ = setting;
    sent_ = target_;
    sent_name_ = padded;
    std::lock_guard lock(report_mutex_);
    // sequence counts published sends. taken starts false and is worked out when the report is
    // read.
    report_ = SentReport{setting.mode,
                         static_cast<std::uint16_t>(notes),
                         static_cast<std::uint16_t>(last_bytes_),
                         handoff_.count,
                         ++sequence_,
                         false};
    return true;
}

bool Output::take(Messages& out) noexcept {
    // Acquire pairs with produce's release, so the copied handoff_ is complete. Clearing the flag
    // afterwards lets produce reuse the slot. No lock is taken here.
    if (!handoff_full_.load(std::memory_order_acquire)) return false;
    out = handoff_;
    handoff_full_.store(false, std::memory_order_release);
    return true;
}

std::optional<SentReport> Output::try_last_sent() const {
    // Returns nullopt instead of blocking while produce holds the mutex.
    std::unique_lock lock(report_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    SentReport report = report_;
    // sequence 0 means nothing was sent yet. An empty slot means the latest message has been
    // taken.
    report.taken = report.sequence != 0 && !handoff_full_.load();
    return report;
}

// Blocking form of try_last_sent, computing taken the same way.
SentReport Output::last_sent() const {
    std::lock_guard lock(report_mutex_);
    SentReport report = report_;
    report.taken = report.sequence != 0 && !handoff_full_.load();
    return report;
}

} // namespace harmel_core::midi_tuning
