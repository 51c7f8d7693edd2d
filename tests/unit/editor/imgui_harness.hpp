#pragma once
// An ImGui context without a GPU: the font atlas is built in memory and frames run from NewFrame to
// EndFrame, so widgets see synthetic pointer and key input exactly as in the window.

#include <functional>

#include <imgui.h>

#include "editor/embedded_font.hpp"
#include "velto_ui/typography.hpp"

namespace harmel::test {

class ImGuiHarness {
public:
    explicit ImGuiHarness(float width = 420.0f, float height = 350.0f) {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 30.0f;
        io.KeyMap[ImGuiKey_Escape] = 27;
        io.KeyMap[ImGuiKey_Enter] = 13;
        fonts_ = velto_ui::typography::install_fonts(*context_, editor::ubuntu_regular_font());
        velto_ui::typography::apply_text_styles(*context_, fonts_);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ImGuiHarness() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
    }
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    ImGuiContext& context() { return *context_; }
    const velto_ui::typography::Fonts& fonts() const { return fonts_; }
    ImGuiIO& io() { return ImGui::GetIO(); }

    // One frame with a full-window root, drawing `body` inside it.
    void frame(const std::function<void()>& body) {
        ImGui::SetCurrentContext(context_);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("root", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        body();
        ImGui::End();
        ImGui::EndFrame();
    }

    void pointer(float x, float y, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
    }

    // Moves over (x, y), then presses and releases there over three frames; returns after the release.
    void click(float x, float y, const std::function<void()>& body) {
        pointer(x, y, false);
        frame(body);
        pointer(x, y, true);
        frame(body);
        pointer(x, y, false);
        frame(body);
    }

private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    velto_ui::typography::Fonts fonts_;
};

} // namespace harmel::test
