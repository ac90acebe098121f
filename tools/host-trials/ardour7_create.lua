-- Veltrana in Ardour 7, headless (ardour7-lua), step 1 of 2: a session with a stereo track
-- fed by the dummy backend's sine, the LV2 plug-in added by URI, its controls set, an
-- export of two seconds, the session saved. Step 2 (ardour7_reload.lua) reloads it.
-- Each step runs in its own ardour7-lua: one process that reloads and exports twice
-- crashes inside Ardour, with Ardour's own plug-ins as well.
local folder = os.getenv("TRIAL_DIR") or "/tmp/ardour-trial"
ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Sine Wave")
local s = create_session(folder .. "/session", "veltrana", 44100)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "Veltrana", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true, false):front()
local plugin = ARDOUR.LuaAPI.new_plugin(s, "urn:kelvaro:veltrana", ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "Veltrana not found by URI")
assert(track:add_processor_by_index(plugin, 0, nil, true), "not added")
print("plugin", plugin:display_name())
-- NumVoices 4, GrainSize 150.5, Window 2, Coarse 7, Fine 12.5, Feedback 50, DryWet 50, Spread 0.5
local wanted = {4, 150.5, 2, 7, 12.5, 50, 50, 0.5}
for i, v in ipairs(wanted) do ARDOUR.LuaAPI.set_processor_param(plugin, i - 1, v) end
for i = 0, 7 do print("set", i, (ARDOUR.LuaAPI.get_processor_param(plugin, i, true))) end
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local e = s:simple_export()
e:set_name("created")
e:set_folder(folder .. "/export")
e:set_range(0, 2 * 44100)
e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348")  -- "WAV @ session-rate"
print("export created", e:run_export())
print("saved", s:save_state("", false, false, false, false, false) == 0)
close_session()
