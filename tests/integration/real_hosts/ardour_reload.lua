-- Reopens the session saved by ardour_create.lua and prints the plug-in it finds with its Transpose
-- Transpose value: "HARMEL-RELOADED <name> <normalised Transpose>".
ARDOUR.config():set_hide_dummy_backend(false)
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
local session = load_session(os.getenv("HARMEL_SESSION_DIR"), "harmel")
assert(session, "session not loaded")
for route in Session:get_routes():iter() do
  local proc = route:nth_plugin(0)
  if not proc:isnil() then
    local insert = proc:to_insert()
    local value, ok = ARDOUR.LuaAPI.get_plugin_insert_param(insert, 3, true)
    print(string.format("HARMEL-RELOADED %s %.6f", proc:display_name(), value))
  end
end
io.stdout:flush()
ARDOUR.LuaAPI.usleep(200000)
close_session()
