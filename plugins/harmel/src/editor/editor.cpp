/*
 * Runs the plug-in editor's frames over a shared runtime. The constructor loads preferences and
 * picks an opening scale capped by the screen. setup installs fonts and style into each toolkit
 * context it is given. Each frame, draw reads a snapshot of the runtime, handles shortcuts, and
 * draws the header, the main area, the footer, the status line and at most one modal. The requests
 * those parts return become runtime edits, host parameter gestures and preference saves.
 * open_modal says which modal should show, and shown_modal_ holds the popup id the toolkit was
 * last told to open.
 */
#include "editor/editor.hpp"
#include "editor/scale_edit_model.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/connection_details.hpp"
#include "editor/midi_output_panel.hpp"
#include "editor/midi_port_status.hpp"
#include "editor/desktop_open.hpp"
#include "editor/embedded_font.hpp"
#include "editor/folder_settings.hpp"
#include "editor/guide_view.hpp"
#include "editor/history_controls.hpp"
#include "editor/number_text.hpp"
#include "editor/status_line.hpp"
#include "velto_ui/chrome.hpp"
#include "velto_ui/resize_grip.hpp"
#include "velto_ui/scale.hpp"
#include "velto_ui/theme.hpp"

namespace harmel::editor {

using velto_ui::layout::Rect;
using velto_ui::typography::TextStyle;
namespace scale = velto_ui::scale;

namespace {
// The same inset is applied on the left and the right of the main area.
constexpr float MAIN_MARGIN = 12.0f;
// The main area never gets shorter than this, even when the window leaves less room above the
// footer.
constexpr float MIN_MAIN_HEIGHT = 230.0f;
constexpr float DRAFT_CONTROLS_WIDTH = 130.0f; // "Apply", "Cancel" and the audition toggle, with a gap

// A missing or unreadable preference file falls back to the defaults, so the editor still opens.
preferences::Preferences load_preferences(const std::filesystem::path& path) {
    auto loaded = preferences::Preferences::load_from(path);
    return loaded ? *loaded : preferences::Preferences::defaults();
}
} // namespace

// The wanted value is snapped to the nearest offered scale first, so the message names a scale
// that the menu itself shows.
std::string scale_clamped_text(double wanted, float shown) {
    return std::string("Interface scale ") + scale::percent_label(scale::nearest_scale(wanted)).data() +
           " does not fit this screen; showing " + scale::percent_label(static_cast<double>(shown)).data() +
           ".";
}

Editor::Editor(std::shared_ptr<harmel_core::Shared> shared_runtime, HostRef host_ref)
    : Editor(std::move(shared_runtime), std::move(host_ref), Options{}) {}

// An empty preferences_path in Options selects the standard location.
Editor::Editor(std::shared_ptr<harmel_core::Shared> shared_runtime, HostRef host_ref, Options options)
    : shared(std::move(shared_runtime)), host(std::move(host_ref)),
      preferences_path_(options.preferences_path.empty() ? preferences::preferences_path()
                                                         : std::move(options.preferences_path)) {
    preferences = load_preferences(preferences_path_);
    folder_text = preferences.folder.string();
    library = std::make_shared<const library::Library>(library::Library::factory());
    // The selected slot starts at the runtime's current position when the mailbox has parameters;
    // otherwise it keeps its default.
    if (const auto parameters = shared->mailbox().read()) selected_slot = parameters->position;
    // Without a screen_room callback the fit is computed with no room given.
    max_scale_ = scale::largest_fitting_scale(BASE_WIDTH, BASE_HEIGHT,
                                              options.screen_room ? options.screen_room() : std::nullopt);
    initial_zoom_ = opening_zoom();
    // The preference stays as the user chose it: a larger screen opens the editor at that scale again.
    if (static_cast<double>(initial_zoom_) < scale::nearest_scale(preferences.view.scale)) {
        status_message =
            editor_model::StatusMessage::notice(scale_clamped_text(preferences.view.scale, initial_zoom_));
    }
    if (options.start_background) enqueue(RescanCommand{});
}

// Releases the scale state kept for the last context this editor set up.
Editor::~Editor() {
    if (context_ != nullptr) scale::forget_context(*context_);
}

// --- Window host contract -----------------------------------------------------------------------------

void Editor::setup(ImGuiContext& context) {
    // A host may give the same editor a new window (and so a new context) later: that context starts
    // from the toolkit's stock style and must open at the scale stored now, not at the first one.
    if (context_ != nullptr && context_ != &context) scale::forget_context(*context_);
    context_ = &context;
    // 2 matches neither false (0) nor true (1), so draw applies the theme on the new context's
    // first frame.
    applied_theme = 2;
    // A new context has no open popups, so the old popup id must not be treated as shown.
    shown_modal_ = nullptr;
    initial_zoom_ = opening_zoom();
    const float zoom_now = scale::initialize_scale(context, initial_zoom_);
    fonts_ = velto_ui::typography::install_fonts(context, ubuntu_regular_font(), zoom_now);
    velto_ui::typography::apply_text_styles(context, fonts_);
}

void Editor::frame(const velto_ui::FrameInfo& /*info*/) {
    ui();
}

float Editor::opening_zoom() const {
    // The preference is snapped to an offered scale and then capped, for example a snapped 2.0
    // with max_scale_ 1.5 gives 1.5.
    return static_cast<float>(std::min(scale::nearest_scale(preferences.view.scale), max_scale_));
}

float Editor::zoom() const {
    // Before setup there is no context, so the opening zoom is reported.
    return context_ != nullptr ? scale::zoom_factor(*context_, initial_zoom_) : initial_zoom_;
}

// The logical size never changes; scaling is expressed through the zoom alone.
void Editor::logical_size(float& width, float& height) const {
    width = BASE_WIDTH;
    height = BASE_HEIGHT;
}

bool Editor::rebuild_fonts_if_needed(ImGuiContext& context) {
    const float wanted = zoom();
    // Fonts are rebuilt only when the zoom has moved away from the scale they were rasterized at.
    // The true return tells the caller that a rebuild happened.
    if (fonts_.rasterization_scale == wanted) return false;
    fonts_ = velto_ui::typography::install_fonts(context, ubuntu_regular_font(), wanted);
    velto_ui::typography::apply_text_styles(context, fonts_);
    return true;
}

// --- Frame --------------------------------------------------------------------------------------------

void Editor::ui() {
    auto [undo, redo] = shared->history_labels();
    frame_.undo_label = std::move(undo);
    frame_.redo_label = std::move(redo);

    ImGuiIO& io = ImGui::GetIO();
    // Library keyboard focus is dropped whenever the library is closed, the set view is shown or a
    // draft is open, so it never carries over into those states.
    if (!preferences.view.browser_open || set_view || draft.has_value()) library_keyboard = false;
    key_capture_ = editor::key_capture(io.WantTextInput, draft.has_value(),
                                       frame_.undo_label.has_value() || frame_.redo_label.has_value(),
                                       library_keyboard && open_modal == editor_model::OpenModal::None);

    // The root window always covers the whole display with no padding, border or rounding, so the
    // rectangles below can use display coordinates.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("harmel-root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(3);
    const Rect root{ImVec2(0, 0), io.DisplaySize};
    draw(root);

    // Once every mouse button is up, open host parameter gestures are ended, so each
    // begin_parameter sent from the footer gets its end.
    if (!ImGui::IsAnyMouseDown() && !host.empty()) host.finish_gestures();

    const velto_ui::resize_grip::OverlayStyle overlay{palette_.panel, palette_.border,
                                                      palette_.text,  palette_.muted,
                                                      fonts_.display, fonts_.get(TextStyle::Small)};
    const auto grip = velto_ui::resize_grip::show(root, BASE_WIDTH, BASE_HEIGHT, zoom(), overlay,
                                                  static_cast<float>(max_scale_));
    // Grip changes pass from_menu as false, so apply_scale always requests the new scale for them.
    if (grip.apply) apply_scale(grip.scale, false);
    ImGui::End();
}

void Editor::draw(const Rect& root) {
    collect_background();
    handle_shortcuts();

    const bool dark = preferences.view.dark;
    // applied_theme holds 0 or 1 after the first application, and the theme is applied again only
    // on a change.
    if (applied_theme != static_cast<std::uint8_t>(dark)) {
        velto_ui::theme::apply_theme(*ImGui::GetCurrentContext(), dark);
        applied_theme = static_cast<std::uint8_t>(dark);
    }
    // Repaints every 33 ms are the window host's frame pacing.
    palette_ = editor_theme::palette(dark);
    // The snapshot is read before any part draws, so the header, the main area and the footer all
    // see the same runtime state within a frame.
    read_frame();

    draw_header(root);
    const float top = root.min.y + velto_ui::chrome::HEADER_HEIGHT + ImGui::GetStyle().ItemSpacing.y;
    const float available = root.max.y - top;
    // For example, with 500 points available below the header, the content is 470 points tall;
    // with 200 available it stays at 230.
    const float content_height = std::max(available - 30.0f, MIN_MAIN_HEIGHT);
    const float footer_top = root.max.y - FOOTER_HEIGHT;
    // The band of the main area reaches 12 points beyond its content and ends 24 points above the bottom.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(root.min.x, top), ImVec2(root.max.x, footer_top),
                                              palette_.panel);
    draw_main_area(
        Rect{ImVec2(root.min.x + MAIN_MARGIN, top), ImVec2(root.max.x - MAIN_MARGIN, top + content_height)});

    const FooterRequests requests =
        draw_footer(FooterFrame{Rect{ImVec2(root.min.x, footer_top), root.max}, &palette_, &fonts_,
                                frame_.parameters, frame_.status});
    apply_footer(requests);
    Rect status_strip = status_line_rect(root);
    // The scale editor keeps Apply, Cancel and its audition toggle at the bottom left: the line leaves them
    // free.
    if (draft.has_value()) status_strip.min.x += DRAFT_CONTROLS_WIDTH;
    draw_status_line(status_message, status_strip, palette_, fonts_);
    // The modal comes last, so its popup is submitted after everything it covers.
    show_modal();
}

void Editor::read_frame() {
    frame_.parameters = read_parameters(*shared);
    shared->with_session([&](harmel_core::Session& session) {
        const auto& slots = session.project.slots;
        // The name lists follow the project's slot count. An empty slot gets no name and no source
        // id, which shortcut handling uses to tell an occupied slot from a free one.
        frame_.slot_names.resize(slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i]) {
                frame_.slot_names[i] = slots[i]->display_name;
            } else {
                frame_.slot_names[i].reset();
            }
        }
        frame_.slot_source_ids.resize(slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            frame_.slot_source_ids[i] = slots[i] ? slots[i]->source_id : std::nullopt;
        }
        frame_.allocated_slots = session.project.allocated_slots;
        frame_.uses_scale_set = session.project.uses_scale_set();
        frame_.active_slot = session.engine.parameters.position;
        frame_.engine_name = session.engine.name;
        // A progress below 1 makes draw_main_area draw the transition bar.
        frame_.progress = transition_progress(session.engine.morph_elapsed, session.engine.morph_duration);
        frame_.holding = session.engine.holding;
    });
    frame_.status = read_status(*shared);
}

void Editor::handle_shortcuts() {
    const ImGuiIO& io = ImGui::GetIO();
    ShortcutState state;
    state.draft_open = draft.has_value();
    state.text_field_focused = io.WantTextInput;
    state.modal_open = open_modal != editor_model::OpenModal::None;
    state.popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    state.library_open = preferences.view.browser_open;
    state.set_view = set_view;
    // The bounds check keeps a stale pick_slot from indexing past the slot list.
    state.replacing_occupied_slot = pick_mode == editor_model::PickMode::Replace &&
                                    pick_slot < frame_.slot_names.size() &&
                                    frame_.slot_names[pick_slot].has_value();
    state.job_running = user_job_running();
    state.command_queued = user_work_pending();

    ShortcutKeys keys;
    keys.command = io.KeyCtrl;
    keys.shift = io.KeyShift;
    keys.z = ImGui::IsKeyPressed('Z');
    keys.y = ImGui::IsKeyPressed('Y');
    // B does not repeat while held, so one press toggles the library once.
    keys.b = ImGui::IsKeyPressed('B', false);
    // Escape in a number field only cancels the typed value.
    keys.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && !number_typing_active();

    const ShortcutActions actions = shortcuts(state, keys);
    // A draft step is ignored while the draft is leaving.
    if (actions.draft_step != 0 && draft && !draft->leaving) step_history(*draft, actions.draft_step > 0);
    if (actions.set_history != 0) set_history_action(actions.set_history);
    if (actions.library_changed) {
        preferences.view.browser_open = actions.library_open;
        if (actions.search_focus) search_focus = *actions.search_focus;
        save_preferences();
    }
}

void Editor::draw_header(const Rect& root) {
    // The header writes the toggled value into dark, and only a click stores it and saves.
    bool dark = preferences.view.dark;
    const auto header = velto_ui::chrome::header(root, "harmel", dark, fonts_);
    if (header.theme_clicked) {
        preferences.view.dark = dark;
        save_preferences();
    }
    velto_ui::chrome::AboutContext about;
    // An Unavailable status is shown in the about menu as a missing MTS library.
    about.mts_library_missing =
        frame_.status.code == static_cast<std::uint8_t>(editor_model::StatusCode::Unavailable);
    // The about menu keeps the latest message after the status line has let it go.
    const std::optional<std::string> message_text =
        status_message ? std::optional<std::string>(status_message->text) : std::nullopt;
    about.status_message = &message_text;
    // With no message, the text is empty and the colour chosen for it does not show.
    about.status_colour = status_colour(palette_, status_message ? status_message->kind
                                                                 : editor_model::StatusMessage::Kind::Error);
    about.selection_colour = palette_.selection;
    about.content_width = root.width();
    about.content_height = root.height();
    about.max_scale = max_scale_;
    const auto result = velto_ui::chrome::about_menu(
        header, {PRODUCT_NAME, PRODUCT_VERSION, PRODUCT_WEBSITE, MAKER_NAME}, about, zoom(), fonts_);
    // Menu choices pass from_menu as true, so apply_scale requests a scale change only when the
    // snapped scale differs and a host is attached.
    if (result.chosen_scale) apply_scale(*result.chosen_scale, true);
    if (result.open_listening_guide) open_modal = editor_model::OpenModal::ListeningGuide;
    if (result.open_quick_guide) open_modal = editor_model::OpenModal::QuickGuide;
    if (result.website_clicked) open_website();
}

void Editor::draw_main_area(const Rect& area) {
    if (draft.has_value()) {
        ImGui::SetCursorScreenPos(area.min);
        edit_panel(area.height());
    } else {
        scale_panel(area);
    }
    if (frame_.progress < 1.0) {
        ImDrawList& list = *ImGui::GetWindowDrawList();
        // Progress is clamped to 0–1, and the bar is a 3-point strip just below the area.
        const float width = area.width() * static_cast<float>(std::clamp(frame_.progress, 0.0, 1.0));
        list.AddRectFilled(ImVec2(area.min.x, area.max.y), ImVec2(area.min.x + width, area.max.y + 3.0f),
                           palette_.accent);
    }
}

// --- Modals -------------------------------------------------------------------------------------------

void Editor::close_stale_modal(const char* wanted) {
    // A modal whose value was changed outside its own frame (a shortcut, a panel, a test) must not stay
    // open in the toolkit: an open modal that nobody draws would block every input of the window.
    if (shown_modal_ == nullptr || shown_modal_ == wanted) return;
    // The popup's id is looked up in the toolkit's open popup stack. Closing at that level also
    // closes any popups opened above it.
    const ImGuiID id = ImGui::GetID(shown_modal_);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
        if (g.OpenPopupStack[i].PopupId == id) {
            ImGui::ClosePopupToLevel(i, false);
            break;
        }
    }
    shown_modal_ = nullptr;
}

void Editor::show_modal() {
    const char* id = nullptr;
    switch (open_modal) {
    case editor_model::OpenModal::None:
        break;
    case editor_model::OpenModal::ConnectionDetails:
        id = CONNECTION_DETAILS_ID;
        break;
    case editor_model::OpenModal::ListeningGuide:
    case editor_model::OpenModal::QuickGuide:
        id = GUIDE_ID;
        break;
    case editor_model::OpenModal::FolderSettings:
        id = FOLDER_SETTINGS_ID;
        break;
    }
    close_stale_modal(id);
    if (id == nullptr) return;
    // The popup is opened only once; after that it stays open until it is closed.
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    shown_modal_ = id;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The modal is centred on the display on every frame, so it follows window resizes.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
        // BeginPopupModal returning false means the toolkit has already closed the popup, so the
        // editor's modal state is cleared to match.
        open_modal = editor_model::OpenModal::None;
        shown_modal_ = nullptr;
        return;
    }
    // Any id other than the guide or folder settings can only be the connection details.
    bool close = id == GUIDE_ID             ? show_listening_guide()
                 : id == FOLDER_SETTINGS_ID ? show_folder_settings()
                                            : show_connection_details();
    // Escape closes this modal only when it is the topmost modal and no popup is open inside it. A
    // nested popup therefore takes the Escape first.
    const bool topmost = ImGui::GetTopMostPopupModal() == ImGui::GetCurrentWindow() &&
                         !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    if (topmost && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
    // A click outside the modal closes it. The hover flags let clicks on the modal still count
    // while one of its own popups or active items blocks hovering.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        close = true;
    }
    if (close) {
        ImGui::CloseCurrentPopup();
        open_modal = editor_model::OpenModal::None;
        shown_modal_ = nullptr;
    }
    // EndPopup is reached only after BeginPopupModal succeeded, which is the pairing the toolkit
    // needs.
    ImGui::EndPopup();
}

bool Editor::show_connection_details() {
    // This read waits: the runtime thread holds the status lock only to store two values.
    const harmel_core::StatusReport report = shared->status();
    // The MIDI output section goes through the `more` callback, so it is drawn above the modal's
    // buttons.
    const auto result = draw_connection_details(static_cast<std::uint8_t>(report.status), shared->reset_available(),
                                                palette_, fonts_, connection_opened_blocked_,
                                                [this](float width) { show_midi_output(width); });
    draw_midi_port_status(host.midi_port_status(), palette_);
    if (result.reset) shared->request_reset();
    return result.close;
}

void Editor::show_midi_output(float width) {
    auto& output = shared->midi_output();
    // When no new report is ready, the last one seen stays on show.
    if (auto report = output.try_last_sent()) midi_last_sent_ = *report;
    const auto requests = draw_midi_output_panel({output.setting(), midi_last_sent_}, palette_, width);
    if (requests.setting) shared->set_midi_output_setting(*requests.setting);
    if (requests.send_now) output.request_full_send();
}

int Editor::draw_history_controls(const editor_theme::Palette& palette, const std::optional<std::string>& undo_label,
                                  const std::optional<std::string>& redo_label, bool enabled) {
    return editor::draw_history_controls(palette, undo_label, redo_label, enabled);
}

// --- Actions ------------------------------------------------------------------------------------------

void Editor::apply_footer(const FooterRequests& requests) {
    // A Begin request only opens a host gesture. Every other request changes the value and asks
    // the host for a callback.
    for (const ParameterRequest& request : requests.parameters) {
        if (request.kind == ParameterRequest::Kind::Begin) {
            if (!host.empty()) host.begin_parameter(request.index);
            continue;
        }
        shared->edit_parameter(request.index, request.value);
        if (!host.empty()) host.request_callback();
    }
    if (requests.open_connection_details) {
        open_modal = editor_model::OpenModal::ConnectionDetails;
        // Code 2 is the blocked status, which decides the modal's title and whether it explains
        // the blocked master.
        connection_opened_blocked_ = frame_.status.code == 2;
    }
}

void Editor::set_history_action(int action) {
    // An action of 0 clears the scale set. Any other value is passed to undo_edit as forward when
    // positive.
    const auto result = action == 0 ? shared->clear_scale_set() : shared->undo_edit(action > 0);
    if (!result) {
        status_message = result.error();
        return;
    }
    selected_slot = shared->with_session(
        [](harmel_core::Session& session) { return session.engine.parameters.position; });
    // After the runtime's history changes, picking, audition and view following are reset, so
    // nothing keeps pointing at slots from the replaced state.
    pick_mode = editor_model::PickMode::None;
    search_focus = false;
    shared->stop_audition();
    audition.reset();
    view_target = editor_model::FollowActive{};
    last_active_slot.reset();
    last_selected_slot.reset();
    status_message.reset();
    if (!host.empty()) host.request_callback();
}

void Editor::save_preferences() {
    // On a failed save the in-memory preferences stay as they are, and the error is shown in the
    // status line.
    if (auto saved = preferences.save_to(preferences_path_); !saved) status_message = saved.error();
}

void Editor::apply_scale(float chosen, bool from_menu) {
    // The request is capped before it is stored, so a scale larger than the screen allows is never
    // saved, for example 3.0 with a maximum of 2.0 is stored as 2.0.
    chosen = std::min(chosen, static_cast<float>(max_scale_));
    const double previous = scale::nearest_scale(preferences.view.scale);
    preferences.view.scale = static_cast<double>(chosen);
    save_preferences();
    // Without a context the change is only saved and is used at the next setup.
    if (context_ == nullptr) return;
    if (!from_menu) {
        scale::request_scale(*context_, chosen);
    } else if (scale::nearest_scale(static_cast<double>(chosen)) != previous && !host.empty()) {
        scale::request_scale(*context_, chosen);
    }
}

void Editor::open_website() {
    // The result is not checked, so a failed open shows nothing to the user.
    open_with_desktop(PRODUCT_WEBSITE);
}

} // namespace harmel::editor
