-- Step 2 of 2 (after ardour7_create.lua): the session reloaded, the controls read back, a
-- factory preset loaded by its label, and an export of two seconds with it.
local folder = os.getenv("TRIAL_DIR") or "/tmp/ardour-trial"
ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Sine Wave")
local s = load_session(folder .. "/session", "veltrana")
assert(s, "not reloaded")
local track = s:route_by_name("Veltrana"):to_track()
local plugin = track:nth_plugin(0)
print("reloaded", plugin:display_name())
for i = 0, 7 do print("reloaded", i, (ARDOUR.LuaAPI.get_processor_param(plugin, i, true))) end
local lv2 = plugin:to_insert():plugin(0)
for _, label in ipairs({"Init", "Detune: wide chorus", "Octave up with feedback", "Cluster of eight voices", "Fifth down"}) do
  local preset = lv2:preset_by_label(label)
  print("preset", label, preset and preset.uri or "missing")
end
print("load preset", lv2:load_preset(lv2:preset_by_label("Fifth down")))
for i = 0, 7 do print("preset value", i, (ARDOUR.LuaAPI.get_processor_param(plugin, i, true))) end
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local e = s:simple_export()
e:set_name("fifth-down")
e:set_folder(folder .. "/export")
e:set_range(0, 2 * 44100)
e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348")
print("export fifth-down", e:run_export())
close_session()
