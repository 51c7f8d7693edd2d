#pragma once
// Strict reading of JSON documents into typed values. nlohmann-json does the parsing (through its SAX
// interface); this layer remembers where every value sits in the text, so that a missing field, a
// repeated field or a value of the wrong type is reported with its line and column.
//
// Error texts read like "invalid type: integer `5`, expected a string at line 1, column 30",
// "missing field `scl_text` at line 1, column 40" and "duplicate field `tags` at line 3, column 9";
// syntax errors keep nlohmann-json's own wording.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harmel_core::json {

enum class Kind : std::uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };

class Document;
struct Member;
struct DocumentData; // internal

// A read-only view of one value inside a Document (valid while the Document lives).
class Value {
public:
    Kind kind() const;
    bool is_null() const { return kind() == Kind::null; }
    bool is_object() const { return kind() == Kind::object; }
    bool is_array() const { return kind() == Kind::array; }

    // Typed reads: the value or an error text with this value's position.
    std::expected<std::string, std::string> get_string() const;
    std::expected<std::optional<std::string>, std::string> get_optional_string() const; // null = absent
    std::expected<bool, std::string> get_bool() const;
    std::expected<double, std::string> get_double() const; // any JSON number
    std::expected<std::uint64_t, std::string> get_unsigned(std::uint64_t max, std::string_view expected) const;
    std::expected<std::int64_t, std::string> get_signed(std::int64_t min, std::int64_t max,
                                                        std::string_view expected) const;
    std::expected<std::vector<std::string>, std::string> get_string_list() const;
    std::expected<std::vector<double>, std::string> get_number_list() const;

    // Arrays: the elements in order. Objects: members in document order.
    std::size_t size() const;
    Value item(std::size_t index) const; // arrays only; linear in index, use for_each_item in loops
    template <typename F> void for_each_item(F&& f) const;

    std::vector<Member> members() const; // objects only

    // "invalid type: <what this is>, expected <expected> at line L, column C"
    std::string type_error(std::string_view expected) const;
    // "<message> at line L, column C" for this value's position (an object's closing brace for
    // `closing`=true).
    std::string error_here(std::string_view message, bool closing = false) const;
    std::string error_at_key(const Member& member, std::string_view message) const;

private:
    friend class Document;
    Value(const DocumentData* document, std::uint32_t index) : document_(document), index_(index) {}
    std::uint32_t next() const;
    const DocumentData* document_;
    std::uint32_t index_;
};

struct Member {
    std::string_view key;
    Value value; // remembers where its key was, for error_at_key
};

class Document {
public:
    // Parses the whole text (strict: no comments, nothing after the value, valid UTF-8). Every value is
    // kept (about 50 bytes each) until it is read: `max_values` bounds that for untrusted documents.
    static std::expected<Document, std::string> parse(std::string_view text,
                                                      std::size_t max_values = static_cast<std::size_t>(-1));

    Value root() const { return Value(impl_.get(), 0); }

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

private:
    friend class Value;
    Document();
    std::unique_ptr<DocumentData> impl_;
};

// Reads the members of an object against a list of known keys: unknown keys are skipped, a known key
// given twice is an error. `visit(key_index, value)` is called once per known key in document order and
// returns an error text or nothing; `missing()` lists what was not seen.
class FieldReader {
public:
    FieldReader(const Value& object, std::vector<std::string_view> keys);
    // Runs the visitor; stops at the first error.
    template <typename F> std::expected<void, std::string> read(F&& visit);
    bool seen(std::size_t key_index) const { return seen_[key_index]; }
    // "missing field `<key>` at ..." positioned at the object's closing brace.
    std::string missing(std::size_t key_index) const;

private:
    Value object_;
    std::vector<std::string_view> keys_;
    std::vector<bool> seen_;
};

template <typename F> void Value::for_each_item(F&& f) const {
    std::uint32_t child = index_ + 1;
    const std::uint32_t end = next();
    while (child < end) {
        Value v(document_, child);
        f(v);
        child = v.next();
    }
}

template <typename F> std::expected<void, std::string> FieldReader::read(F&& visit) {
    if (!object_.is_object()) return std::unexpected(object_.type_error("an object"));
    for (const auto& member : object_.members()) {
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            if (keys_[k] != member.key) continue;
            if (seen_[k]) {
                return std::unexpected(object_.error_at_key(member, "duplicate field `" + std::string(member.key) + "`"));
            }
            seen_[k] = true;
            std::expected<void, std::string> result = visit(k, member.value);
            if (!result) return result;
            break;
        }
    }
    return {};
}

} // namespace harmel_core::json
