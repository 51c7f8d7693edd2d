#include "harmel_core/interchange.hpp"

#include <charconv>
#include <cmath>

namespace harmel_core::interchange {

namespace {

namespace tun = velto_tuning::tun;
using Cents = std::array<double, tun::NOTE_COUNT>;

constexpr int NOTES = static_cast<int>(tun::NOTE_COUNT);
// Far below what anyone hears (6e-11 of a frequency), far above the rounding of 128 additions.
constexpr double TOLERANCE_CENTS = 1e-7;

struct Period {
    int notes = 0;
    int zero_note = 0; // the key of degree 0
};

// The root sits on the period's multiple nearest below middle C, so that a 12-note scale has its
// root on note 60 as a Scala file would.
Period period_of(int notes) { return {notes, notes <= 60 ? notes * (60 / notes) : 0}; }

// True when the period and its degrees rebuild every note of the file.
bool repeats(const Cents& cents, Period period) {
    const int n = period.notes, z = period.zero_note;
    const double size = cents[z + n] - cents[z];
    for (int x = 0; x < NOTES; ++x) {
        const int d = x - z;
        const int rounds = d >= 0 ? d / n : -((-d + n - 1) / n);
        const int step = d - rounds * n;
        const double rebuilt = cents[z] + rounds * size + (step == 0 ? 0.0 : cents[z + step] - cents[z]);
        if (std::abs(rebuilt - cents[x]) > TOLERANCE_CENTS) return false;
    }
    return true;
}

// The file's own period first, then the first one that is an octave, then the smallest one; 127
// steps always rebuild the file.
Period find_period(const tun::Tuning& tuning) {
    const auto stated = static_cast<int>(tuning.stated_period);
    if (stated > 0 && repeats(tuning.cents, period_of(stated))) return period_of(stated);
    // A period found by search must repeat at least once within the 128 notes.
    int smallest = 0;
    for (int n = 1; n <= NOTES / 2; ++n) {
        const Period period = period_of(n);
        if (!repeats(tuning.cents, period)) continue;
        const double size = tuning.cents[period.zero_note + n] - tuning.cents[period.zero_note];
        if (std::abs(size - 1200.0) <= TOLERANCE_CENTS) return period;
        if (smallest == 0) smallest = n;
    }
    return period_of(smallest != 0 ? smallest : NOTES - 1);
}

// Shortest decimal that reads back as the same double, always with a "." (the Scala mark of cents).
std::string decimal(double value) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// One line of text: control characters (a line break would split the file) become blanks.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

std::string_view stem_of(std::string_view file_name) {
    if (auto slash = file_name.find_last_of('/'); slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    if (auto dot = file_name.find_last_of('.'); dot != std::string_view::npos && dot > 0) file_name = file_name.substr(0, dot);
    return file_name;
}

} // namespace

Preset preset_from_tuning(const tun::Tuning& tuning, std::string_view file_name) {
    const Period period = find_period(tuning);
    const std::string name = one_line(tuning.name.empty() ? stem_of(file_name) : std::string_view(tuning.name));
    const Cents& cents = tuning.cents;

    std::string scl = "! Converted by Velto Harmel from the AnaMark tuning file " + one_line(file_name) + "\n!\n";
    // A description that starts with "!", even after blanks, would read as a comment.
    const std::string_view visible = trim_blanks(name);
    scl += (visible.starts_with('!') ? "- " : "") + name + "\n " + std::to_string(period.notes) + "\n!\n";
    for (int k = 1; k <= period.notes; ++k) {
        scl += ' ';
        scl += decimal(cents[period.zero_note + k] - cents[period.zero_note]);
        scl += '\n';
    }

    std::string kbm = "! Linear mapping: degree 0 on note " + std::to_string(period.zero_note) + ", note " +
                      std::to_string(TUN_REFERENCE_NOTE) + " at its frequency in the .tun file\n";
    kbm += "0\n0\n127\n" + std::to_string(period.zero_note) + "\n" + std::to_string(TUN_REFERENCE_NOTE) + "\n";
    kbm += decimal(tuning.frequency(TUN_REFERENCE_NOTE)) + "\n0\n";

    Preset preset;
    preset.display_name = name;
    preset.scl_text = std::move(scl);
    preset.kbm_text = std::move(kbm);
    return preset;
}

std::expected<Preset, std::string> preset_from_tun(std::string_view text, std::string_view file_name) {
    auto tuning = tun::read(text, file_name);
    if (!tuning) return std::unexpected(std::move(tuning.error()));
    return preset_from_tuning(*tuning, file_name);
}

std::array<double, tun::NOTE_COUNT> source_frequencies(const Prepared& prepared) {
    std::array<double, tun::NOTE_COUNT> out{};
    for (std::size_t n = 0; n < out.size(); ++n) out[n] = prepared.frequencies[n] * prepared.reference_frequency / 440.0;
    return out;
}

std::string default_kbm_text() {
    return "! Default mapping of Velto Harmel: linear, degree 0 on note 60, note 69 at 440 Hz\n"
           "0\n0\n127\n60\n69\n440.0\n0\n";
}

ScalaFiles scala_files(const Preset& preset) {
    return {preset.scl_text, preset.kbm_text ? *preset.kbm_text : default_kbm_text()};
}

std::string tun_text(const ValidatedScale& scale) {
    return tun::write(scale.preset().display_name, source_frequencies(scale.prepared()));
}

} // namespace harmel_core::interchange
