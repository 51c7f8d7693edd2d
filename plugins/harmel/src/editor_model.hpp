#pragma once
// Small plain values the editor's panels share: what the scale panel shows, which modal is open,
// how a slot is being filled, and the per-frame copies of the runtime's state.

#include <array>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace harmel::editor_model {

// Which scale the scale panel shows.
struct FollowActive {
    bool operator==(const FollowActive&) const = default;
};
struct SlotTarget {
    unsigned index = 0;
    bool operator==(const SlotTarget&) const = default;
};
struct LibraryEntryTarget {
    std::string id;
    bool operator==(const LibraryEntryTarget&) const = default;
};
using ViewTarget = std::variant<FollowActive, SlotTarget, LibraryEntryTarget>;

enum class OpenModal : std::uint8_t {
    None = 0,
    FolderSettings = 1,
    ListeningGuide = 2,
    QuickGuide = 3,
    ConnectionDetails = 4,
};

// Which entries the library list admits.
enum class LibraryFilter : std::uint8_t { Favorites = 0, Factory = 1, User = 2, All = 3 };

enum class PickMode : std::uint8_t { None = 0, Fill = 1, Replace = 2, Append = 3 };

// MTS-ESP status codes as the runtime stores them.
enum class StatusCode : std::uint8_t { Disabled = 0, Active = 1, Blocked = 2, Unavailable = 3, Error = 4 };

// The status pair read once per frame.
struct StatusPair {
    std::uint8_t code = 3;
    unsigned clients = 0;
    bool operator==(const StatusPair&) const = default;
};

// The editor's latest message to the user. Whether it reports a failure or a success is fixed where it
// is made: a plain text is a failure (most messages are the error texts of operations), and successes
// are made with `notice`. The time stamp lets the status line show it for a few seconds.
struct StatusMessage {
    enum class Kind : std::uint8_t { Error, Notice };

    std::string text;
    Kind kind = Kind::Error;
    std::chrono::steady_clock::time_point shown_at = std::chrono::steady_clock::now();

    StatusMessage(std::string message) : text(std::move(message)) {}
    StatusMessage(const char* message) : text(message) {}
    static StatusMessage notice(std::string message) {
        StatusMessage made(std::move(message));
        made.kind = Kind::Notice;
        return made;
    }

    friend bool operator==(const StatusMessage& message, std::string_view other) {
        return message.text == other;
    }
    friend std::ostream& operator<<(std::ostream& out, const StatusMessage& message) {
        return out << (message.kind == Kind::Notice ? "notice: " : "error: ") << message.text;
    }
};

// Parameter indices shared by the mailbox, the editor's edit requests and the host bridge.
inline constexpr std::uint32_t PARAM_SET_POSITION = 0;
inline constexpr std::uint32_t PARAM_MORPH_TIME = 1;
inline constexpr std::uint32_t PARAM_REFERENCE = 2;
inline constexpr std::uint32_t PARAM_TRANSPOSE = 3;
inline constexpr std::uint32_t PARAM_MTS_ENABLED = 4;

// The five parameter values of a frame, with the defaults used before anything was published.
struct FrameParameters {
    double set_position = 0;
    double morph_ms = 0;
    double reference_hz = 440;
    double transpose = 0;
    bool mts_enabled = true;
};

} // namespace harmel::editor_model
