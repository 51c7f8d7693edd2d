// The footer, the status display, the connection details and the history controls.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/connection_details.hpp"
#include "editor/footer.hpp"
#include "editor/history_controls.hpp"
#include "editor/status_display.hpp"
#include "editor_theme.hpp"
#include "imgui_harness.hpp"
#include "velto_ui/theme.hpp"

namespace {

using namespace harmel;
using editor::ParameterRequest;
using Kind = editor::ParameterRequest::Kind;

TEST(StatusDisplay, LabelsAndTooltipsForEveryCodeAndClientCount) {
    struct Case {
        std::uint8_t code;
        unsigned clients;
        const char* label;
        const char* tooltip;
    };
    // The client count is pluralised only in the label. The tooltip always says "clients", and the
    // blocked code 2 tooltip leaves the count out.
    const Case cases[] = {
        {0, 0, "Disabled", "Disabled \xC2\xB7 0 registered MTS clients."},
        {1, 0, "0 clients", "Master active \xC2\xB7 0 registered MTS clients."},
        {1, 1, "1 client", "Master active \xC2\xB7 1 registered MTS clients."},
        {1, 2, "2 clients", "Master active \xC2\xB7 2 registered MTS clients."},
        {2, 3, "Tuning blocked",
         "Harmel is not sending tuning. MTS reports another master, or a connection left behind after a crash. "
         "Click for recovery options."},
        {3, 0, "Unavailable", "MTS library unavailable \xC2\xB7 0 registered MTS clients."},
        {4, 5, "MTS error", "MTS error \xC2\xB7 5 registered MTS clients."},
    };
    for (const Case& c : cases) {
        const editor_model::StatusPair status{c.code, c.clients};
        EXPECT_EQ(editor::status_label(status), c.label) << int(c.code) << "/" << c.clients;
        EXPECT_EQ(editor::status_tooltip(status), c.tooltip) << int(c.code) << "/" << c.clients;
        EXPECT_TRUE(editor::status_clickable(c.code)); // the connection details hold the tuning outputs
    }
}

// Only code 1 uses selection and only code 2 uses accent. Codes 0, 3 and 4 share muted.
TEST(StatusDisplay, ColoursFollowThePalette) {
    const auto palette = editor_theme::palette(true);
    EXPECT_EQ(editor::status_colour(0, palette), palette.muted);
    EXPECT_EQ(editor::status_colour(1, palette), palette.selection);
    EXPECT_EQ(editor::status_colour(2, palette), palette.accent);
    EXPECT_EQ(editor::status_colour(3, palette), palette.muted);
    EXPECT_EQ(editor::status_colour(4, palette), palette.muted);
}

TEST(Palette, ThirteenColoursPerTheme) {
    using velto_ui::theme::rgb;
    const auto light = editor_theme::palette(false);
    const auto dark = editor_theme::palette(true);
    const ImU32 light_expected[] = {0xE8E8E5, 0xF6F6F2, 0x161715, 0x4A4D46, 0xAEB3AA, 0xD7D9D3, 0xC5C9C0,
                                    0xA63D05, 0xB02A20, 0x123797, 0xE1E3DD, 0xA5AAA0, 0xC5C9C0};
    const ImU32 dark_expected[] = {0x171817, 0x202220, 0xEEEEE8, 0xA7AAA1, 0x3A3D38, 0x171817, 0x30332F,
                                   0xFFAD5C, 0xEB5B46, 0x5BAACF, 0x2A2D29, 0x1A1C1A, 0x343732};
    // The size check lets the loop walk the palette as 13 consecutive ImU32 values starting at
    // base, in declaration order.
    static_assert(sizeof(editor_theme::Palette) == 13 * sizeof(ImU32));
    const ImU32* light_values = &light.base;
    const ImU32* dark_values = &dark.base;
    for (int i = 0; i < 13; ++i) {
        // The tables hold plain 0xRRGGBB values, so each one is passed through rgb to compare in
        // the palette's own form.
        EXPECT_EQ(light_values[i], rgb(light_expected[i])) << "light " << i;
        EXPECT_EQ(dark_values[i], rgb(dark_expected[i])) << "dark " << i;
    }
}

// Only code 2 has its own text. The reset flag chooses three paragraphs with a reset offer, or two
// without one. Every other code gives the single "status has changed" text whichever flag is
// passed.
TEST(ConnectionDetails, BodyForEachCase) {
    const char* other_master = "MTS reports another tuning master. A plugin crash or sandbox restart can also leave "
                               "this connection behind.";
    const auto with_reset = editor::connection_body(2, true);
    ASSERT_EQ(with_reset.texts.size(), 3u);
    EXPECT_STREQ(with_reset.texts[0], other_master);
    EXPECT_STREQ(with_reset.texts[1], "Reset only if no other tuning master is running. This clears the shared tuning "
                                      "and client registrations, then reconnects Harmel with its current scale.");
    EXPECT_STREQ(with_reset.texts[2], "After resetting, disable all receiving instruments before enabling them again, "
                                      "or reload them together, to rebuild the client count.");
    EXPECT_TRUE(with_reset.offer_reset);

    const auto without_reset = editor::connection_body(2, false);
    ASSERT_EQ(without_reset.texts.size(), 2u);
    EXPECT_STREQ(without_reset.texts[0], other_master);
    EXPECT_STREQ(without_reset.texts[1], "Reset is unavailable for this connection. Close or disable the other tuning "
                                         "master to let Harmel connect.");
    EXPECT_FALSE(without_reset.offer_reset);

    for (std::uint8_t code : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{3}, std::uint8_t{4}}) {
        for (bool reset : {false, true}) {
            const auto changed = editor::connection_body(code, reset);
            ASSERT_EQ(changed.texts.size(), 1u);
            EXPECT_STREQ(changed.texts[0], "The connection status has changed. Close this panel to check the footer.");
            EXPECT_FALSE(changed.offer_reset);
        }
    }
}

TEST(ConnectionDetails, ButtonsCloseAndRequestTheReset) {
    test::ImGuiHarness ui(600, 400);
    const auto palette = editor_theme::palette(true);
    editor::ConnectionDetailsResult result;
    bool reset_available = true;
    ImVec2 cancel; // centre of the last button, "Cancel"
    float row_left = 0;
    // Cancel is drawn last, so the last item rectangle after the draw call gives its centre, and
    // the cursor before the call gives the row's left edge.
    auto body = [&] {
        row_left = ImGui::GetCursorScreenPos().x;
        result = editor::draw_connection_details(2, reset_available, palette, ui.fonts());
        cancel = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
    };
    ui.frame(body);
    // At Cancel's height, a point 10 px into the row hits the reset button, which both requests
    // the reset and closes.
    ui.click(row_left + 10, cancel.y, body); // "Reset and reconnect" starts the row
    EXPECT_TRUE(result.reset);
    EXPECT_TRUE(result.close);
    ui.click(cancel.x, cancel.y, body);
    EXPECT_FALSE(result.reset);
    EXPECT_TRUE(result.close);

    // Without a reset available, Cancel alone starts the row.
    reset_available = false;
    ui.frame(body);
    // Without the reset button, Cancel begins the row, so its centre lies within 40 px of the
    // row's start.
    EXPECT_LT(cancel.x - row_left, 40.0f);
    ui.click(cancel.x, cancel.y, body);
    EXPECT_FALSE(result.reset);
    EXPECT_TRUE(result.close);
    // At y 12 the click lands on the panel's header. Near its right edge the close icon closes,
    // while the title at 512 does not.
    ui.click(row_left + 395, 12, body); // the close icon
    EXPECT_TRUE(result.close);
    ui.click(row_left + 200, 12, body); // the title
    EXPECT_FALSE(result.close);
}

TEST(HistoryControls, TooltipsAndEnabling) {
    // Index 0 is undo and 1 is redo. A label, when given, follows the base word after a separator.
    EXPECT_EQ(editor::history_tooltip(0, std::nullopt), "Undo");
    EXPECT_EQ(editor::history_tooltip(1, std::nullopt), "Redo");
    EXPECT_EQ(editor::history_tooltip(0, std::string("Add scale")), "Undo \xC2\xB7 Add scale");
    EXPECT_EQ(editor::history_tooltip(1, std::string("Clear slot")), "Redo \xC2\xB7 Clear slot");
    // A button is enabled only when the flag is set and there is a label to undo or redo.
    EXPECT_TRUE(editor::history_button_enabled(true, std::string("x")));
    EXPECT_FALSE(editor::history_button_enabled(false, std::string("x")));
    EXPECT_FALSE(editor::history_button_enabled(true, std::nullopt));
}

TEST(HistoryControls, ClicksReachOnlyEnabledButtons) {
    test::ImGuiHarness ui;
    const auto palette = editor_theme::palette(false);
    std::optional<std::string> undo = std::string("Add scale");
    std::optional<std::string> redo;
    bool enabled = true;
    int result = editor::HISTORY_NONE;
    auto body = [&] {
        // Pins the controls at (100, 100), so the undo centre falls at (111.5, 114) and the redo
        // centre at (136.5, 114).
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        result = editor::draw_history_controls(palette, undo, redo, enabled);
    };
    ui.click(111.5f, 114, body);
    EXPECT_EQ(result, editor::HISTORY_UNDO);
    // A redo with no label is drawn disabled, so the click gives HISTORY_NONE.
    ui.click(136.5f, 114, body); // redo has no label
    EXPECT_EQ(result, editor::HISTORY_NONE);
    redo = std::string("Move slot");
    ui.click(136.5f, 114, body);
    EXPECT_EQ(result, editor::HISTORY_REDO);
    enabled = false; // a background job runs, a command is queued or a draft is open
    ui.click(111.5f, 114, body);
    EXPECT_EQ(result, editor::HISTORY_NONE);
    ui.click(136.5f, 114, body);
    EXPECT_EQ(result, editor::HISTORY_NONE);
}

// The footer at the bottom of a 420 x 350 window.
struct FooterRig {
    test::ImGuiHarness ui;
    editor_theme::Palette palette = editor_theme::palette(true);
    editor_model::FrameParameters parameters;
    editor_model::StatusPair status{1, 2};
    // Requests accumulate across frames, and open_details stays true once any frame asks for it.
    std::vector<ParameterRequest> requests;
    bool open_details = false;

    void body() {
        // The footer is a 24 px strip across the full 420 px width, from y 326 to 350. Its
        // vertical centre is y 338, which the clicks use.
        editor::FooterFrame frame{velto_ui::layout::Rect{ImVec2(0, 326), ImVec2(420, 350)}, &palette, &ui.fonts(),
                                  parameters, status};
        auto out = editor::draw_footer(frame);
        requests.insert(requests.end(), out.parameters.begin(), out.parameters.end());
        open_details = open_details || out.open_connection_details;
    }
    std::function<void()> fn() {
        return [this] { body(); };
    }
};

TEST(Footer, PowerClickTogglesMtsEnabledWithoutABegin) {
    FooterRig rig;
    // The power button sits 35.5 px from the right edge. A single click sends an Edit to parameter
    // 4 with no Begin, carrying the opposite of the current mts_enabled: true gives 0.0 and false
    // gives 1.0.
    rig.ui.click(420 - 35.5f, 338, rig.fn());
    ASSERT_EQ(rig.requests.size(), 1u);
    EXPECT_EQ(rig.requests[0], (ParameterRequest{Kind::Edit, 4, 0.0}));
    rig.requests.clear();
    rig.parameters.mts_enabled = false;
    rig.status = {0, 0};
    rig.ui.click(420 - 35.5f, 338, rig.fn());
    ASSERT_EQ(rig.requests.size(), 1u);
    EXPECT_EQ(rig.requests[0], (ParameterRequest{Kind::Edit, 4, 1.0}));
}

TEST(Footer, DraggingTheReferenceBeginsAGestureAndStopsAt480) {
    FooterRig rig;
    // Starting at 479 makes the 200 px drag run into the 480 ceiling.
    rig.parameters.reference_hz = 479.0;
    const float x = 3 + 16 + 40, y = 338;
    // A hover frame, then a press, then twenty 10 px moves, then the release. Only one Begin may
    // arrive, and it must come first.
    rig.ui.pointer(x, y, false);
    rig.ui.frame(rig.fn());
    rig.ui.pointer(x, y, true);
    rig.ui.frame(rig.fn());
    for (float dx = 10; dx <= 200; dx += 10) {
        rig.ui.pointer(x + dx, y, true);
        rig.ui.frame(rig.fn());
    }
    rig.ui.pointer(x + 200, y, false);
    rig.ui.frame(rig.fn());
    ASSERT_GE(rig.requests.size(), 2u);
    EXPECT_EQ(rig.requests.front(), (ParameterRequest{Kind::Begin, 2, 0.0}));
    int begins = 0;
    for (const auto& r : rig.requests) {
        if (r.kind == Kind::Begin) {
            ++begins;
            continue;
        }
        EXPECT_EQ(r.index, 2u);
        EXPECT_LE(r.value, 480.0);
        EXPECT_GT(r.value, 479.0);
    }
    EXPECT_EQ(begins, 1);
    // The final Edit lands exactly on the 480 ceiling, however far the pointer went past it.
    EXPECT_EQ(rig.requests.back(), (ParameterRequest{Kind::Edit, 2, 480.0}));
}

TEST(Footer, TransposeMovesInWholeSemitones) {
    FooterRig rig;
    // The 104 matches the Transpose item's x in the value items table.
    const float x = 3 + 104 + 100, y = 338;
    rig.ui.pointer(x, y, false);
    rig.ui.frame(rig.fn());
    rig.ui.pointer(x, y, true);
    rig.ui.frame(rig.fn());
    for (float dx = 1; dx <= 7; dx += 1) {
        // Moves left in 1.3 px steps, up to about 9.1 px, so each request must be a whole and
        // negative semitone value.
        rig.ui.pointer(x - dx * 1.3f, y, true);
        rig.ui.frame(rig.fn());
    }
    rig.ui.pointer(x, y, false);
    rig.ui.frame(rig.fn());
    ASSERT_GE(rig.requests.size(), 2u);
    EXPECT_EQ(rig.requests.front(), (ParameterRequest{Kind::Begin, 3, 0.0}));
    for (std::size_t i = 1; i < rig.requests.size(); ++i) {
        EXPECT_EQ(rig.requests[i].kind, Kind::Edit);
        EXPECT_EQ(rig.requests[i].index, 3u);
        // A value equals its own truncation to long only when it is a whole number.
        EXPECT_EQ(rig.requests[i].value, static_cast<double>(static_cast<long>(rig.requests[i].value)));
        EXPECT_LT(rig.requests[i].value, 0.0);
    }
}

// Every status opens the connection details: they hold the MIDI tuning output besides the blocked
// master's recovery.
TEST(Footer, EveryStatusOpensTheConnectionDetails) {
    for (std::uint8_t code = 0; code <= 4; ++code) {
        FooterRig rig;
        rig.status = {code, 1};
        // 100 px from the right edge is the status item. Each code 0 to 4 must open the details
        // without any parameter request.
        rig.ui.click(420 - 100, 338, rig.fn());
        EXPECT_TRUE(rig.open_details) << int(code);
        EXPECT_TRUE(rig.requests.empty());
    }
}

TEST(Footer, ValueItemsTable) {
    // Two items: the reference on parameter 2, 96 px wide, and the transpose on parameter 3 at x
    // 104.
    const auto& items = editor::footer_value_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].parameter, 2u);
    EXPECT_FLOAT_EQ(items[0].width, 96.0f);
    EXPECT_STREQ(items[0].tooltip, "Reference frequency");
    EXPECT_EQ(items[1].parameter, 3u);
    EXPECT_FLOAT_EQ(items[1].x, 104.0f);
    EXPECT_STREQ(items[1].label, "Transpose");
    EXPECT_STREQ(items[1].tooltip, "Transpose in semitones");
}

} // namespace
