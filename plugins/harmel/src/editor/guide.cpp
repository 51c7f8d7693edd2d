/*
 * Draws the guide named by the open modal and acts on what it returns. A clicked link is opened on
 * the desktop, and the browse button switches the library to the guided scales. The caller learns
 * whether the dialog should close.
 */
#include "editor/desktop_open.hpp"
#include "editor/editor.hpp"
#include "editor/guide_texts.hpp"
#include "editor/guide_view.hpp"

namespace harmel::editor {

namespace {
// The texts are constants: parsed once, on first show.
const std::vector<markdown::Block>& guide_blocks(bool listening_guide) {
    // Both statics are initialised the first time control passes through, so the first call parses
    // both texts even though only one is shown.
    static const std::vector<markdown::Block> listening = markdown::parse(listening_guide_text());
    static const std::vector<markdown::Block> quick = markdown::parse(quick_guide_text());
    return listening_guide ? listening : quick;
}
} // namespace

bool Editor::show_listening_guide() {
    // Any open modal other than ListeningGuide gets the quick guide.
    const bool listening_guide = open_modal == editor_model::OpenModal::ListeningGuide;
    const GuideResult result = draw_guide(listening_guide, guide_blocks(listening_guide), palette_, fonts_);
    if (result.open_link) open_with_desktop(*result.open_link);
    // Browse also sets `close` in the result, so the dialog shuts after switching the library.
    if (result.browse) browse_guided_scales();
    return result.close;
}

} // namespace harmel::editor
