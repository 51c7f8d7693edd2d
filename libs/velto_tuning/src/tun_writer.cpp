// The .tun writer: whole cents for readers of [Tuning], and [Exact Tuning] to a ten-billionth of a cent.

#include "velto_tuning/tun.hpp"

#include <cmath>
#include <cstdio>

namespace velto_tuning::tun {

namespace {

// Quotes cannot be escaped in a .tun text and a line break would end it: both are replaced.
std::string plain_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"') out += '\'';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += ' ';
        else out += c;
    }
    return out;
}

// Ten decimals of a cent (a few parts in 1e14 of a frequency) keep equal steps readable: 700 rather
// than 700.0000000000015.
void append_cents(std::string& out, double cents) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.10f", cents);
    std::string_view text(buffer);
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
    out += text == "-0" ? "0" : text;
}

} // namespace

std::string write(std::string_view name, const std::array<double, NOTE_COUNT>& frequencies) {
    std::array<double, NOTE_COUNT> cents{};
    for (std::size_t n = 0; n < NOTE_COUNT; ++n) cents[n] = 1200.0 * std::log2(frequencies[n] / DEFAULT_BASE_FREQUENCY);

    std::string out;
    out.reserve(8192);
    out += "; AnaMark tuning file written by Velto Harmel\r\n"
           "[Scale Begin]\r\n"
           "Format = \"AnaMark-TUN\"\r\n"
           "FormatVersion = 200\r\n"
           "FormatSpecs = \"http://www.mark-henning.de/eternity/tuningspecs.html\"\r\n"
           "\r\n[Info]\r\nName = \"";
    out += plain_text(name);
    out += "\"\r\n\r\n[Tuning]\r\n";
    for (std::size_t n = 0; n < NOTE_COUNT; ++n) {
        out += "note " + std::to_string(n) + " = ";
        out += std::to_string(std::llround(cents[n]));
        out += "\r\n";
    }
    out += "\r\n[Exact Tuning]\r\nBaseFreq = 8.1757989156437073336\r\n";
    for (std::size_t n = 0; n < NOTE_COUNT; ++n) {
        out += "note " + std::to_string(n) + " = ";
        append_cents(out, cents[n]);
        out += "\r\n";
    }
    out += "\r\n[Scale End]\r\n";
    return out;
}

} // namespace velto_tuning::tun
