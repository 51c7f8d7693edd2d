#!/usr/bin/env bash
# Regenerates the pictures of docs/user-guide.md: builds the GUI tests that take them, runs only those
# tests under a virtual X server (each saves PNG screenshots into build/default/screenshots) and copies
# the pictures the guide links into docs/images. A failed check in a test is reported but does not stop
# the copy; a picture that was not taken does, so the guide never links a stale or missing image.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build/default

# Picture in docs/images <- screenshot the tests save.
shots=(
  main-window:guide_main_window
  about-menu:guide_about_menu
  library:guide_library
  categories:guide_categories
  set:scale_panel_set_view_dark
  set-drag:guide_set_drag
  scale-editor:scale_editor_12_root
  listening-guide:guide_listening_guide
  mts-active:guide_mts_active
  connection-details:guide_connection_details
  midi-output:guide_midi_output
  midi-port-status:guide_midi_port_connected
)
tests='^(UserGuideShots\.|ScalePanelWindow\.LibraryAreaOpenInSetViewAndLibraryView$|ScaleEditorWindow\.TwelveAndTwentyFiveNotesInBothModes$)'

if [ ! -f "$build/build.ninja" ]; then cmake --preset default >/dev/null; fi
cmake --build "$build" -j "$(nproc)" --target user_guide_shots_test scale_panel_gui_test \
  scale_editor_gui_test
for shot in "${shots[@]}"; do rm -f "$build/screenshots/${shot#*:}.png"; done
if ! xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$build" -R "$tests" --output-on-failure; then
  echo "screenshots: some checks of the GUI tests failed (see above); copying the pictures they took" >&2
fi

mkdir -p docs/images
missing=0
for shot in "${shots[@]}"; do
  picture=${shot%%:*} source="$build/screenshots/${shot#*:}.png"
  if [ -f "$source" ]; then
    cp "$source" "docs/images/$picture.png"
  else
    echo "screenshots: $source was not taken" >&2
    missing=1
  fi
done
# Every picture the guide links must be one of the above.
taken=" ${shots[*]%%:*} "
for linked in $(grep -o 'images/[A-Za-z0-9_-]*\.png' docs/user-guide.md | sort -u); do
  name=${linked#images/} name=${name%.png}
  if [[ "$taken" != *" $name "* ]]; then
    echo "screenshots: docs/user-guide.md links $linked, which no test takes" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "screenshots: ${#shots[@]} pictures in docs/images"
