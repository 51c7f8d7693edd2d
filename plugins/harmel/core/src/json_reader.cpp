// Strict JSON reading on top of nlohmann-json's SAX parser. The parsed document is kept as a flat
// array of nodes in document order (each node knows where its subtree ends), so deep nesting costs
// neither recursion nor a pointer per child, and every node carries the line and column at which the
// parser had read it.

#include "harmel_core/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include <nlohmann/json.hpp>

namespace harmel_core::json {

namespace {

// Key index of a value that is not an object member, such as the root or an array item.
constexpr std::uint32_t NO_KEY = std::numeric_limits<std::uint32_t>::max();

// line is 1-based; column counts the characters read so far on the current line, so it is the
// 1-based column of the last character read, and 0 before any has been read.
struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 0;
};

// Where the parser is in the text: advanced by the input iterator as nlohmann-json reads characters.
struct Tracker {
    const char* line_start = nullptr;
    // Points at the next character the parser has not read yet.
    const char* current = nullptr;
    std::uint32_t line = 1;
    Position previous; // the position before the last character read

    // For example, after reading "ab" on a line, current - line_start is 2, so the position is the
    // 'b'.
    Position position() const { return {line, static_cast<std::uint32_t>(current - line_start)}; }

    // A number ends only when the parser has read the character after it; point at its last digit.
    Position number_position() const {
        // Nothing read yet: current[-1] would lie before the text. On later lines current ==
        // line_start means a '\n' was just read, so current[-1] is still readable there.
        if (current == line_start && line == 1) return position();
        const char last = current[-1];
        // If the last character read can belong to a number, the number ran to the end of the
        // text. Otherwise a terminator was consumed, and previous is the digit before it. In
        // "[12]", reading ']' (column 4) emits the number, and previous is column 3, the '2'.
        const bool part_of_number = (last >= '0' && last <= '9') || last == '.' || last == 'e' || last == 'E' ||
                                    last == '+' || last == '-';
        return part_of_number ? position() : previous;
    }
};

// A char iterator that reports every step to the tracker; nlohmann-json reads through it one
// character at a time, which is what makes positions of SAX events available.
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The begin and end iterators share one Tracker; only the begin iterator is ever advanced.
    TrackingIterator(const char* p, Tracker* tracker) : p_(p), tracker_(tracker) {}
    reference operator*() const { return *p_; }
    TrackingIterator& operator++() {
        // Taken before the step, so previous is the position of the character consumed before this
        // one.
        tracker_->previous = tracker_->position();
        if (*p_ == '\n') {
            ++tracker_->line;
            // Setting line_start past the newline makes the column restart at 0.
            tracker_->line_start = p_ + 1;
        }
        ++p_;
        tracker_->current = p_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator old = *this;
        ++*this;
        return old;
    }
    // Compares positions only, which is all the parser needs to detect the end of the range.
    bool operator==(const TrackingIterator& other) const { return p_ == other.p_; }

private:
    const char* p_;
    Tracker* tracker_;
};

std::string position_text(Position p) {
    return " at line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

// Writes the shortest text that reads back as the same double. ".0" is added when there is no '.',
// 'e' or 'E', so 3.0 shows as "3.0" and not like an integer. Non-finite values are printed without
// it.
std::string number_text(double d) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc{}) return "?";
    std::string text(buffer, end);
    if (text.find_first_of(".eE") == std::string::npos && std::isfinite(d)) text += ".0";
    return text;
}

} // namespace

// One node per JSON value, in pre-order. For [1,[2,3],4] the nodes are array(next 6), 1(next 2),
// array(next 5), 2, 3, 4(next 6). From node 1, following next gives 2 and then 5, the outer
// array's items.
struct NodeData {
    Kind kind = Kind::null;
    std::uint32_t next = 0;   // one past the last node of this value's subtree
    std::uint32_t key = NO_KEY; // index into strings when this value is an object member
    Position position;        // where the value had been read (containers: their opening bracket)
    Position close;           // containers: their closing bracket
    Position key_position;
    // Which member is live depends on kind. Containers and null use none of them.
    union {
        bool boolean;
        std::int64_t integer;
        std::uint64_t unsigned_integer;
        double floating;
        std::uint32_t string;
    } v{};
};

struct DocumentData {
    std::vector<NodeData> nodes;
    // Holds both string values and object keys, in the order the parser delivered them.
    std::vector<std::string> strings;
};

namespace {

// SAX handler for nlohmann::json::sax_parse. Any callback returning false stops the parse. Values
// are appended as nodes, open_ is the stack of unclosed containers, and a pending key attaches to
// the next node added.
class Builder {
public:
    Builder(DocumentData& doc, const Tracker& tracker, std::size_t max_values)
        : doc_(doc), tracker_(tracker), max_values_(max_values) {}

    bool null() { return room() && (add(Kind::null), true); }
    bool boolean(bool b) {
        if (!room()) return false;
        add(Kind::boolean).v.boolean = b;
        return true;
    }
    // Numbers take number_position because the parser usually emits them only after reading the
    // character that follows.
    bool number_integer(std::int64_t i) {
        if (!room()) return false;
        add(Kind::integer, tracker_.number_position()).v.integer = i;
        return true;
    }
    bool number_unsigned(std::uint64_t u) {
        if (!room()) return false;
        add(Kind::unsigned_integer, tracker_.number_position()).v.unsigned_integer = u;
        return true;
    }
    // The raw number text is dropped; only the double is kept.
    bool number_float(double d, const std::string&) {
        if (!room()) return false;
        add(Kind::floating, tracker_.number_position()).v.floating = d;
        return true;
    }
    bool string(std::string& s) {
        if (!room()) return false;
        const auto index = static_cast<std::uint32_t>(doc_.strings.size());
        // The parser's string is moved into the pool; the node stores only its index.
        doc_.strings.push_back(std::move(s));
        add(Kind::string).v.string = index;
        return true;
    }
    bool binary(nlohmann::json::binary_t&) { return false; } // not produced by the text parser
    // room() is checked before opening, so containers count against the cap like any other value.
    bool start_object(std::size_t) { return room() && open(Kind::object); }
    bool start_array(std::size_t) { return room() && open(Kind::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // A key is not a node and is not counted by room(), but its text is kept in strings. add()
    // consumes it.
    bool key(std::string& k) {
        pending_key_ = static_cast<std::uint32_t>(doc_.strings.size());
        pending_key_position_ = tracker_.position();
        doc_.strings.push_back(std::move(k));
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
        // Drop the "[json.exception.parse_error.101] " prefix: the rest is the reader's message.
        std::string what = e.what();
        if (auto cut = what.find("] "); what.starts_with("[json.exception.") && cut != std::string::npos) {
            what.erase(0, cut + 2);
        }
        // Returning false makes sax_parse return false, and parse() then reports this message.
        error = std::move(what);
        return false;
    }

    std::string error;

private:
    // Every value is kept until it is read, so a cap on their number is a cap on memory and time.
    bool room() {
        // Allows at most max_values_ nodes; a cap of 0 rejects even a lone value.
        if (doc_.nodes.size() < max_values_) return true;
        error = "JSON document holds more than " + std::to_string(max_values_) + " values" +
                position_text(tracker_.position());
        return false;
    }
    NodeData& add(Kind kind) { return add(kind, tracker_.position()); }
    // Each node first gets next = its own index + 1, which is right for scalars; close() rewrites
    // it for containers. The returned reference is valid only until the next push_back, so callers
    // write to it at once.
    NodeData& add(Kind kind, Position position) {
        NodeData node;
        node.kind = kind;
        node.position = position;
        // Taking and clearing the pending key here ties it to exactly the next value, the member's
        // value or its container.
        node.key = pending_key_;
        node.key_position = pending_key_position_;
        pending_key_ = NO_KEY;
        node.next = static_cast<std::uint32_t>(doc_.nodes.size() + 1);
        doc_.nodes.push_back(node);
        return doc_.nodes.back();
    }
    bool open(Kind kind) {
        add(kind);
        open_.push_back(static_cast<std::uint32_t>(doc_.nodes.size() - 1));
        return true;
    }
    // End events nest with start events, so back() is the container being closed.
    bool close() {
        NodeData& node = doc_.nodes[open_.back()];
        open_.pop_back();
        // The node count is now one past the container's last descendant.
        node.next = static_cast<std::uint32_t>(doc_.nodes.size());
        node.close = tracker_.position();
        return true;
    }

    DocumentData& doc_;
    const Tracker& tracker_;
    std::size_t max_values_;
    std::vector<std::uint32_t> open_;
    std::uint32_t pending_key_ = NO_KEY;
    Position pending_key_position_;
};

} // namespace

// The special members are defined here because unique_ptr needs DocumentData to be a complete
// type, which it is only in this file.
Document::Document() : impl_(std::make_unique<DocumentData>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

// Errors come back as text with a line and column. A value cap, a parse error and an allocation
// failure each give their own message.
std::expected<Document, std::string> Document::parse(std::string_view text, std::size_t max_values) {
    // Node indices and columns are 32-bit.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return std::unexpected("JSON text is too large");
    Document document;
    Tracker tracker;
    // Both pointers start at the text, so the column is 0 and number_position has nothing before
    // it to look at.
    tracker.line_start = text.data();
    tracker.current = text.data();
    Builder builder(*document.impl_, tracker, max_values);
    bool ok = false;
    try {
        // Each character the parser reads goes through TrackingIterator::operator++, which keeps
        // the tracker current for every SAX callback.
        ok = nlohmann::json::sax_parse(TrackingIterator(text.data(), &tracker),
                                       TrackingIterator(text.data() + text.size(), &tracker), &builder);
    } catch (const std::bad_alloc&) {
        // Every value of the text is kept until it is read; a huge document must not take the host down.
        return std::unexpected("JSON document is too large to read" + position_text(tracker.position()));
    }
    if (!ok) {
        // A handler returned false without setting a message, such as binary().
        if (builder.error.empty()) return std::unexpected("invalid JSON" + position_text(tracker.position()));
        return std::unexpected(std::move(builder.error));
    }
    return document;
}

// ---- Value ----

namespace {
// The index is not checked; it comes from a Value built over this document.
const NodeData& node_of(const DocumentData& impl, std::uint32_t index) { return impl.nodes[index]; }
} // namespace

#define HARMEL_NODE() (node_of(*document_, index_))

Kind Value::kind() const { return HARMEL_NODE().kind; }
std::uint32_t Value::next() const { return HARMEL_NODE().next; }

// Counts the direct children by hopping from sibling to sibling with next, so nested values are
// not visited one by one.
std::size_t Value::size() const {
    std::size_t count = 0;
    for_each_item([&](const Value&) { ++count; });
    return count;
}

// The first child sits right after the container in pre-order, and each next() skips a whole
// subtree. In [1,[2,3],4], item(2) goes 1 → 2 → 5. index must be below size().
Value Value::item(std::size_t index) const {
    std::uint32_t child = index_ + 1;
    for (std::size_t i = 0; i < index; ++i) child = Value(document_, child).next();
    return Value(document_, child);
}

// Meant for objects: each child carries the key index that Builder::key recorded.
std::vector<Member> Value::members() const {
    std::vector<Member> result;
    for_each_item([&](const Value& v) {
        const NodeData& node = node_of(*document_, v.index_);
        result.push_back(Member{document_->strings[node.key], v});
    });
    return result;
}

// closing selects the closing bracket, used when a fault can only be known once the container is
// complete.
std::string Value::error_here(std::string_view message, bool closing) const {
    const NodeData& node = HARMEL_NODE();
    return std::string(message) + position_text(closing ? node.close : node.position);
}

// Points at the member's key rather than its value.
std::string Value::error_at_key(const Member& member, std::string_view message) const {
    const NodeData& node = node_of(*document_, member.value.index_);
    return std::string(message) + position_text(node.key_position);
}

std::string Value::type_error(std::string_view expected) const {
    const NodeData& node = HARMEL_NODE();
    std::string found;
    switch (node.kind) {
    case Kind::null: found = "null"; break;
    case Kind::boolean: found = node.v.boolean ? "boolean `true`" : "boolean `false`"; break;
    case Kind::integer: found = "integer `" + std::to_string(node.v.integer) + "`"; break;
    case Kind::unsigned_integer: found = "integer `" + std::to_string(node.v.unsigned_integer) + "`"; break;
    case Kind::floating: found = "floating point `" + number_text(node.v.floating) + "`"; break;
    case Kind::string: found = "string"; break;
    case Kind::array: found = "array"; break;
    case Kind::object: found = "object"; break;
    }
    return error_here("invalid type: " + found + ", expected " + std::string(expected));
}

std::expected<std::string, std::string> Value::get_string() const {
    const NodeData& node = HARMEL_NODE();
    if (node.kind != Kind::string) return std::unexpected(type_error("a string"));
    return document_->strings[node.v.string];
}

std::expected<std::optional<std::string>, std::string> Value::get_optional_string() const {
    const NodeData& node = HARMEL_NODE();
    // null is accepted and gives an empty optional, so a present null and a string are told apart
    // from a wrong type.
    if (node.kind == Kind::null) return std::optional<std::string>{};
    if (node.kind != Kind::string) return std::unexpected(type_error("a string or null"));
    return std::optional<std::string>(document_->strings[node.v.string]);
}

std::expected<bool, std::string> Value::get_bool() const {
    const NodeData& node = HARMEL_NODE();
    if (node.kind != Kind::boolean) return std::unexpected(type_error("a boolean"));
    return node.v.boolean;
}

std::expected<double, std::string> Value::get_double() const {
    const NodeData& node = HARMEL_NODE();
    switch (node.kind) {
    // Integers beyond 2^53 in magnitude may lose precision in the conversion.
    case Kind::integer: return static_cast<double>(node.v.integer);
    case Kind::unsigned_integer: return static_cast<double>(node.v.unsigned_integer);
    case Kind::floating: return node.v.floating;
    default: return std::unexpected(type_error("a number"));
    }
}

// nlohmann-json reports non-negative integers as unsigned and negative ones as integer. A negative
// integer therefore always gets the "invalid value" message, and a float such as 3.0 gets a type
// error.
std::expected<std::uint64_t, std::string> Value::get_unsigned(std::uint64_t max, std::string_view expected) const {
    const NodeData& node = HARMEL_NODE();
    if (node.kind == Kind::unsigned_integer && node.v.unsigned_integer <= max) return node.v.unsigned_integer;
    if (node.kind == Kind::unsigned_integer || node.kind == Kind::integer) {
        const std::string shown = node.kind == Kind::integer ? std::to_string(node.v.integer)
                                                             : std::to_string(node.v.unsigned_integer);
        return std::unexpected(error_here("invalid value: integer `" + shown + "`, expected " + std::string(expected)));
    }
    return std::unexpected(type_error(expected));
}

std::expected<std::int64_t, std::string> Value::get_signed(std::int64_t min, std::int64_t max,
                                                           std::string_view expected) const {
    const NodeData& node = HARMEL_NODE();
    if (node.kind == Kind::integer && node.v.integer >= min && node.v.integer <= max) return node.v.integer;
    // The unsigned value is at most max, so the cast to int64 is exact. The min test matters when
    // min is above 0: with min 1, the value 0 fails and falls through to "invalid value".
    if (node.kind == Kind::unsigned_integer && max >= 0 &&
        node.v.unsigned_integer <= static_cast<std::uint64_t>(max) &&
        static_cast<std::int64_t>(node.v.unsigned_integer) >= min) {
        return static_cast<std::int64_t>(node.v.unsigned_integer);
    }
    if (node.kind == Kind::unsigned_integer || node.kind == Kind::integer) {
        const std::string shown = node.kind == Kind::integer ? std::to_string(node.v.integer)
                                                             : std::to_string(node.v.unsigned_integer);
        return std::unexpected(error_here("invalid value: integer `" + shown + "`, expected " + std::string(expected)));
    }
    return std::unexpected(type_error(expected));
}

std::expected<std::vector<std::string>, std::string> Value::get_string_list() const {
    if (kind() != Kind::array) return std::unexpected(type_error("an array of strings"));
    std::vector<std::string> result;
    std::string error;
    for_each_item([&](const Value& v) {
        // Keeps only the first error; later items are still visited but ignored, so the message
        // points at the first bad element.
        if (!error.empty()) return;
        auto text = v.get_string();
        if (!text) error = std::move(text.error());
        else result.push_back(std::move(*text));
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    return result;
}

std::expected<std::vector<double>, std::string> Value::get_number_list() const {
    if (kind() != Kind::array) return std::unexpected(type_error("an array of numbers"));
    std::vector<double> result;
    std::string error;
    for_each_item([&](const Value& v) {
        // Same first-error rule as get_string_list.
        if (!error.empty()) return;
        auto number = v.get_double();
        if (!number) error = std::move(number.error());
        else result.push_back(*number);
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    return result;
}

#undef HARMEL_NODE

// ---- FieldReader ----

FieldReader::FieldReader(const Value& object, std::vector<std::string_view> keys)
    : object_(object), keys_(std::move(keys)), seen_(keys_.size(), false) {}

// A missing field is known only once the whole object has been read, so the message points at its
// closing brace.
std::string FieldReader::missing(std::size_t key_index) const {
    return object_.error_here("missing field `" + std::string(keys_[key_index]) + "`", true);
}

} // namespace harmel_core::json
