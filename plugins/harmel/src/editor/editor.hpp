#pragma once
// The editor: one object per open window, drawn by the window host every frame from its own state and a
// snapshot of the shared runtime. Panels read the frame's data and return requests; the editor carries
// them out after drawing.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/background.hpp"
#include "editor/footer.hpp"
#include "editor/input_rules.hpp"
#include "editor/scale_edit_state.hpp"
#include "editor_model.hpp"
#include "editor_theme.hpp"
#include "harmel_core/runtime.hpp"
#include "harmel_core/scale_edit.hpp"
#include "library/library.hpp"
#include "library/preferences.hpp"
#include "plugin/editor_bridge.hpp"
#include "velto_ui/frame_client.hpp"
#include "velto_ui/layout.hpp"
#include "velto_ui/scale.hpp"
#include "velto_ui/typography.hpp"

namespace harmel::editor {

inline constexpr float BASE_WIDTH = 420.0f;
inline constexpr float BASE_HEIGHT = 350.0f;
inline constexpr const char* PRODUCT_NAME = "Velto Harmel";
inline constexpr const char* PRODUCT_VERSION = "0.5.0-beta.3";
inline constexpr const char* PRODUCT_WEBSITE = "https://veltoaudio.com/harmel";
inline constexpr const char* MAKER_NAME = "Velto Audio";

// Where the playing-ideas popup goes: its rectangle inside the window and the width its text wraps at.
struct IdeasBox {
    ImVec2 min, max;
    float wrap_width = 0;
};
// Below the button (else above it), right of `left_limit`, at most 240 points wide, inside `display`
// with a margin; `text_height` measures the hint at a wrap width.
IdeasBox place_ideas_box(ImVec2 button_min, ImVec2 button_max, ImVec2 display, float left_limit,
                         const std::function<float(float)>& text_height);

// What the panels need of the runtime in one frame, copied under the session lock once.
struct FrameData {
    editor_model::FrameParameters parameters;
    std::vector<std::optional<std::string>> slot_names; // one per slot; empty slots are absent
    std::size_t active_slot = 0;
    std::uint32_t allocated_slots = 0;                       // bit i: slot i is kept even while empty
    std::vector<std::optional<std::string>> slot_source_ids; // library id of each slot's preset, if any
    bool uses_scale_set = false;
    std::string engine_name;
    double progress = 1.0; // of the running transition; 1 when none runs
    bool holding = false;
    editor_model::StatusPair status;
    std::optional<std::string> undo_label;
    std::optional<std::string> redo_label;
};

// The notice that the preferred interface scale was too large for the screen.
std::string scale_clamped_text(double wanted, float shown);

// Reads the parameter mailbox, with the defaults when nothing was published yet.
editor_model::FrameParameters read_parameters(const harmel_core::Shared& shared);
// The status pair without waiting: a busy or poisoned status lock gives code 3 with no clients.
editor_model::StatusPair read_status(const harmel_core::Shared& shared);
// Progress of a transition from its elapsed and total time.
double transition_progress(double elapsed, double total);

class Editor final : public velto_ui::FrameClient {
public:
    struct Options {
        std::filesystem::path preferences_path; // empty: preferences::preferences_path()
        bool start_background = true;           // queue and start the initial rescan
        // The screen's room for the window; interface scales that do not fit are not offered.
        std::function<std::optional<velto_ui::scale::ScreenRoom>()> screen_room =
            velto_ui::scale::screen_room;
    };

    Editor(std::shared_ptr<harmel_core::Shared> shared, HostRef host);
    Editor(std::shared_ptr<harmel_core::Shared> shared, HostRef host, Options options);
    ~Editor() override;

    // --- velto_ui::FrameClient ---
    void setup(ImGuiContext& context) override;
    void frame(const velto_ui::FrameInfo& info) override;
    float zoom() const override;
    void logical_size(float& width, float& height) const override;
    bool wants_keyboard() const override { return wants_focus(key_capture_); }
    bool captures_key(std::uint32_t key) const override { return editor::captures_key(key_capture_, key); }
    bool rebuild_fonts_if_needed(ImGuiContext& context) override;

    // The per-frame entry: labels, key capture, draw, gestures, resize grip.
    void ui();
    // Draws the whole interface for one frame inside the current root window.
    void draw(const velto_ui::layout::Rect& root);
    // Writes the preferences; a failure becomes the status message.
    void save_preferences();
    // -1 undo, +1 redo, 0 clear the Set.
    void set_history_action(int action);
    // Draws the body of the connection details modal; true when it should close.
    bool show_connection_details();
    // The MIDI tuning output's section of the connection details (midi_output_panel.cpp draws it).
    void show_midi_output(float width);
    // Undo and redo buttons: 0 undo clicked, 1 redo clicked, 2 otherwise.
    static int draw_history_controls(const editor_theme::Palette& palette,
                                     const std::optional<std::string>& undo_label,
                                     const std::optional<std::string>& redo_label, bool enabled);
    // Carries out the footer's requests: edits through the runtime, gestures and callbacks to the host.
    void apply_footer(const FooterRequests& requests);

    // Background commands (commands.cpp): one worker thread at a time, results applied at the start of
    // a frame.
    void enqueue(Command command);
    void start_next();
    void collect_background();
    // A command the user started is running (the background check of user files does not count).
    bool user_job_running() const;
    // ... or waiting in the queue: Set edits and library actions wait for it.
    bool user_work_pending() const;

    // --- Scale panel (scale_panel.cpp) ---
    // The main area while no draft is open: the scale on show, and the library area when it is open.
    void scale_panel(const velto_ui::layout::Rect& area);
    // Opens the scale editor on the scale on show; the message when it cannot.
    std::optional<std::string> edit_selected();
    // The neighbour (-1 previous, +1 next) of the entry on show in the filtered library list.
    std::optional<std::string> step_target(int direction);

    // --- Set panel (set_panel.cpp) ---
    void set_panel(const velto_ui::layout::Rect& area, float height);
    void activate_slot(std::size_t slot);
    // Selects a slot and shows the active scale: no pick, no audition, no search focus.
    void follow_slot(std::size_t slot);
    void begin_replace_scale(std::size_t slot);
    // The panel's clear and move requests, carried out after drawing.
    void clear_slot(std::size_t slot);
    void move_slot(std::size_t from, std::size_t to);
    // Takes a slot out of the Set; later slots move up and the remembered indices with them.
    void remove_slot(std::size_t slot);

    // --- Library area tabs and library browser (browser_tabs.cpp, library_browser.cpp) ---
    // The two tab buttons; returns the one clicked. From the scale editor (`leads_away`) neither is
    // shown selected and a click only reports, so the editor can leave first; otherwise a click toggles.
    std::optional<LeaveTo> browser_tabs(bool leads_away = false);
    // Opens the library area on the Library or on the Set.
    void show_browser_view(LeaveTo view);
    void follow_active_scale();
    // Opens the Library and reveals the entry on show (or the active slot's source).
    void open_library();
    // Selects a library entry and scrolls it into view, clearing the search and filters that hide it.
    void reveal_entry(const std::string& id);
    void library_panel(const velto_ui::layout::Rect& area, float height);
    std::vector<const library::Entry*> filtered_scales(const library::Library& from) const;
    void choose_library_scale(const std::string& id);
    // The row the list highlights: always the entry on show, or none (entry_on_show of the frame).
    std::optional<std::string> highlighted_entry() const;
    bool direct_library_load() const;
    bool library_will_append() const;
    void select(const std::string& id);
    void browse_guided_scales();
    // The add action on an entry (its Add or Load button, a double click, Right): append, or store it
    // into the slot the Set state names at this moment.
    void add_library_scale(const std::string& id);
    // Adds the id to the favourites or removes it, and saves the preferences.
    void toggle_favorite(const std::string& id);
    // Draws the body of the library folder settings modal; true when it should close.
    bool show_folder_settings();

    // --- Listening guide and playing ideas (guide.cpp, playing_ideas.cpp) ---
    // Draws the guide dialog body; true when it should close.
    bool show_listening_guide();
    // The playing-ideas button and its popup for one hint; nothing for an empty hint. The popup keeps
    // right of `left_limit` (the column beside the library list, whose Add button it must not cover).
    void playing_ideas(const std::string& hint, float left_limit = 0.0f);

    // --- Scale editor (scale_editor.cpp) ---
    // The main area while a draft is open.
    void edit_panel(float height);

    // --- State (the panels of the editor work on these directly) ---
    std::shared_ptr<harmel_core::Shared> shared;
    HostRef host;
    std::shared_ptr<const library::Library> library;
    preferences::Preferences preferences;
    std::string folder_text;
    std::deque<Command> commands;
    std::unique_ptr<Job> job;
    Worker worker; // how background tasks run and start their threads (tests replace it)
    std::string category_filter = "All categories";
    std::optional<ScaleEdit> draft; // the scale editor's state; absent while it is closed
    std::optional<std::string> library_selection;
    std::optional<editor_model::StatusMessage> status_message;
    std::optional<std::string> preview_error;
    editor_model::ViewTarget view_target = editor_model::FollowActive{};
    std::optional<harmel_core::ValidatedScale> audition;
    std::size_t selected_slot = 0;
    std::optional<std::size_t> last_active_slot;
    std::optional<std::size_t> last_selected_slot;
    editor_model::PickMode pick_mode = editor_model::PickMode::None;
    std::size_t pick_slot = 0;
    bool set_view = false;
    bool search_focus = false;
    std::optional<std::pair<std::size_t, std::chrono::steady_clock::time_point>> recently_assigned;
    std::uint8_t applied_theme = 2; // 0 light, 1 dark, 2 none yet
    editor_model::OpenModal open_modal = editor_model::OpenModal::None;
    // Library browser state.
    std::string search_text;
    editor_model::LibraryFilter library_filter = editor_model::LibraryFilter::All;
    std::optional<std::string> reveal_request; // entry to scroll into view on the next frame
    bool return_to_set = false;                // the Library was opened from the Set's "Add a scale" row
    bool library_scroll_top = false;           // the list returns to its first row on the next frame
    bool library_keyboard = false;             // the list took the keyboard cursor from the search field

    // The largest interface scale whose window fits the screen.
    double max_scale() const { return max_scale_; }

    // The frame's data, valid during draw().
    const FrameData& frame_data() const { return frame_; }
    KeyCapture key_capture() const { return key_capture_; }
    const velto_ui::typography::Fonts& fonts() const { return fonts_; }
    ImGuiContext* imgui_context() const { return context_; }

private:
    void read_frame();
    void handle_shortcuts();
    void draw_header(const velto_ui::layout::Rect& root);
    void draw_main_area(const velto_ui::layout::Rect& area);
    void show_modal();
    void close_stale_modal(const char* wanted);
    void apply_scale(float scale, bool from_menu);
    // The preference's scale, or the largest that fits the screen when it is larger.
    float opening_zoom() const;
    void filter_row(); // the library's category menu, filter buttons and folder actions
    // filtered_scales of the current library, searched again only when its inputs changed.
    const std::vector<const library::Entry*>& library_rows();
    void open_website();

    std::filesystem::path preferences_path_;
    ImGuiContext* context_ = nullptr;
    velto_ui::typography::Fonts fonts_;
    editor_theme::Palette palette_ = editor_theme::palette(true);
    FrameData frame_;
    KeyCapture key_capture_ = KeyCapture::None;
    float initial_zoom_ = 1.0f;
    double max_scale_ = 2.0;
    const char* shown_modal_ = nullptr; // id of the modal open in the toolkit
    bool connection_opened_blocked_ = true; // the connection details were opened from the blocked status
    std::optional<harmel_core::midi_tuning::SentReport> midi_last_sent_; // kept while the report is busy
    // The library list and what it was filtered from: a search over thousands of entries costs more
    // than a whole frame, so idle frames reuse it.
    struct LibraryRows {
        std::shared_ptr<const library::Library> library;
        const Job* job = nullptr; // a finished load may add a description to the searched text
        std::string search;
        std::string category;
        editor_model::LibraryFilter filter = editor_model::LibraryFilter::All;
        std::set<std::string> favorites;
        std::vector<const library::Entry*> entries;
    };
    std::optional<LibraryRows> library_rows_;
    std::optional<std::string> last_entry_on_show_; // the keyboard cursor follows its changes
};

} // namespace harmel::editor
