-- A plug-in tried in Ardour as a user would, headless, through ardour7-lua (Ardour's Lua
-- interpreter with its session API) on the dummy audio back end. Any plug-in type Ardour
-- loads: LXVST (VST 2 on Linux), LV2 or VST3. Driven by tools/hosts/ardour_trial.sh, which
-- sets up the plug-in path, the scan and the comparison with vst2host; see that script.
--
--   ardour7-lua ardour_plugin_trial.lua first-start   (Ardour's first start in a new HOME:
--                                                    it reads the plug-in cache only from the
--                                                    next start on)
--   ardour7-lua ardour_plugin_trial.lua create   (record an input, load, set, export, save)
--   ardour7-lua ardour_plugin_trial.lua reload   (load the saved session, read back, export)
--
-- Settings come from the environment:
--   TRIAL_SESSION_DIR, TRIAL_SESSION_NAME   where the session lives
--   TRIAL_PLUGIN_NAME                       the plug-in's name as Ardour lists it
--   TRIAL_PLUGIN_TYPE                       LXVST, LV2 or VST3
--   TRIAL_RATE, TRIAL_BUFFER                the engine's sample rate and period (48000, 1024)
--   TRIAL_DEVICE                            the dummy back end's generator for the recording
--   TRIAL_SECONDS                           how long to record (3)
--   TRIAL_PRESET                            optional: the index of a factory preset (program)
--   TRIAL_PARAMS                            optional: "INDEX=VALUE,..." in the plug-in's own
--                                           parameter units (normalised for VST 2)
--   TRIAL_OUT                               folder for the exported files
--
-- Every line the trial prints that a driver may read starts with a key and a colon.

local function env(name, default)
    local value = os.getenv(name)
    if value == nil or value == "" then return default end
    return value
end

local mode = arg[1] or "create"
local sessionDir = env("TRIAL_SESSION_DIR", "/tmp/ardour-trial/session")
local sessionName = env("TRIAL_SESSION_NAME", "trial")
local pluginName = env("TRIAL_PLUGIN_NAME", "Veltrana")
local pluginTypeName = env("TRIAL_PLUGIN_TYPE", "LXVST")
local rate = tonumber(env("TRIAL_RATE", "48000"))
local buffer = tonumber(env("TRIAL_BUFFER", "1024"))
local device = env("TRIAL_DEVICE", "Pink Noise")
local seconds = tonumber(env("TRIAL_SECONDS", "3"))
local presetIndex = tonumber(env("TRIAL_PRESET", ""))
local paramsText = env("TRIAL_PARAMS", "")
local outDir = env("TRIAL_OUT", "/tmp/ardour-trial/out")
-- The 32-bit float WAV preset that tools/hosts/ardour_trial.sh installs.
local exportPreset = env("TRIAL_EXPORT_PRESET", "6a1c7a39-1c2f-4f4e-9a3e-0d5b6c1f7e21")
local trackName = "Input"

local function say(key, ...)
    local parts = {}
    for _, v in ipairs({...}) do parts[#parts + 1] = tostring(v) end
    print(key .. ": " .. table.concat(parts, " "))
end

local function fail(message)
    say("error", message)
    close_session()
    os.exit(1)
end

local function parsePairs(text)
    local pairs_ = {}
    for index, value in string.gmatch(text, "(%d+)=([%d%.eE%-%+]+)") do
        pairs_[#pairs_ + 1] = { index = tonumber(index), value = tonumber(value) }
    end
    return pairs_
end

local function startEngine()
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    if not backend then
        say("error", "no dummy back end (hide-dummy-backend must be 0 in the user's config)")
        os.exit(1)
    end
    backend:set_device_name(device)
    backend:set_sample_rate(rate)
    backend:set_buffer_size(buffer)
    if AudioEngine:start(false) ~= 0 then
        say("error", "the audio engine did not start")
        os.exit(1)
    end
    say("engine", "dummy", device, backend:sample_rate(), "Hz", backend:buffer_size(), "frames")
    say("export-preroll", ARDOUR.config():get_export_preroll(), "s")
end

local function pluginType()
    local types = { LXVST = ARDOUR.PluginType.LXVST, LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
    local t = types[pluginTypeName]
    if t == nil then
        say("error", "unknown plug-in type " .. pluginTypeName)
        os.exit(1)
    end
    return t
end

local function findTrack(s)
    local route = s:route_by_name(trackName)
    if route:isnil() then fail("no track " .. trackName) end
    return route:to_track()
end

local function recordInput(s, track)
    track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
    s:maybe_enable_record(false)
    s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    sleep(seconds)
    s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    sleep(1)
    s:disable_record(false, false)
    -- Disarmed, the track plays its disk again: the plug-in hears the recording, not the generator.
    track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
    for region in track:playlist():region_list():iter() do
        say("region", region:name(), "at", region:position():samples(), "length", region:length():samples())
    end
end

local function sessionRange(s)
    local range = s:locations():session_range_location()
    if range == nil then fail("the session has no range (nothing recorded?)") end
    return range:start():samples(), range:_end():samples()
end

local function describePlugin(insert)
    local plugin = insert:plugin(0)
    say("plugin", "name=" .. plugin:name(), "label=" .. plugin:label(), "maker=" .. plugin:maker(),
        "unique-id=" .. plugin:unique_id(), "parameters=" .. plugin:parameter_count())
    local info = plugin:get_info()
    say("plugin-io", "inputs=" .. info.n_inputs:n_audio(), "outputs=" .. info.n_outputs:n_audio())
    for i = 0, plugin:parameter_count() - 1 do
        local descriptor = ARDOUR.ParameterDescriptor()
        local _, refs = plugin:get_parameter_descriptor(i, descriptor)
        local d = refs[2]
        say("parameter", i, "name=" .. plugin:parameter_label(i), "lower=" .. d.lower, "upper=" .. d.upper,
            "normal=" .. d.normal, "toggled=" .. tostring(d.toggled), "integer=" .. tostring(d.integer_step),
            "enumeration=" .. tostring(d.enumeration), "input=" .. tostring(plugin:parameter_is_input(i)))
    end
    for _, preset in ipairs(info:get_presets(false):table()) do
        say("preset", preset.uri, "label=" .. preset.label, "user=" .. tostring(preset.user))
    end
end

local function printValues(key, processor, count)
    local values = {}
    for i = 0, count - 1 do
        local value, _ = ARDOUR.LuaAPI.get_processor_param(processor, i, false)
        values[#values + 1] = string.format("%d=%.9g", i, value)
    end
    say(key, table.concat(values, " "))
end

local function loadPreset(insert)
    if presetIndex == nil then return end
    local plugin = insert:plugin(0)
    local presets = plugin:get_info():get_presets(false):table()
    local record = presets[presetIndex + 1]
    if record == nil then fail("no preset " .. presetIndex) end
    -- The plug-in's own record, as the preset menu uses it.
    local own = plugin:preset_by_uri(record.uri)
    if own == nil then fail("the plug-in does not know preset " .. record.uri) end
    say("load-preset", record.uri, own.label, tostring(plugin:load_preset(own)))
    say("last-preset", plugin:last_preset().uri, plugin:last_preset().label)
end

local function setParameters(processor)
    for _, p in ipairs(parsePairs(paramsText)) do
        local ok = ARDOUR.LuaAPI.set_processor_param(processor, p.index, p.value)
        say("set", p.index, string.format("%.9g", p.value), tostring(ok))
    end
end

local function export(s, name)
    local first, last = sessionRange(s)
    local job = s:simple_export()
    -- The preset first: it brings a file name and folder of its own.
    if not job:set_preset(exportPreset) then fail("no export preset " .. exportPreset) end
    -- Ardour 7.3 names the file after the preset whatever set_name says: one folder each.
    job:set_folder(outDir .. "/" .. name)
    job:set_name(name)
    job:set_range(first, last)
    if not job:check_outputs() then fail("the export has no outputs") end
    local ok = job:run_export()
    say("export", name, tostring(ok), "range", first, last, "folder", outDir .. "/" .. name)
    if not ok then fail("export " .. name .. " failed") end
end

local function findInsert(track)
    local processor = track:nth_plugin(0)
    if processor:isnil() then fail("the track holds no plug-in") end
    return processor, processor:to_insert()
end

local function create()
    startEngine()
    local s = create_session(sessionDir, sessionName, rate)
    if not s then say("error", "could not create the session"); os.exit(1) end
    local track = s:new_audio_track(2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
                                    ARDOUR.TrackMode.Normal, true, false):front()
    recordInput(s, track)

    local processor = ARDOUR.LuaAPI.new_plugin(s, pluginName, pluginType(), "")
    if processor:isnil() then fail("Ardour found no " .. pluginTypeName .. " plug-in named " .. pluginName) end
    if track:add_processor_by_index(processor, 0, nil, true) ~= 0 then fail("the track refused the plug-in") end
    local insert = processor:to_insert()
    describePlugin(insert)
    local count = insert:plugin(0):parameter_count()
    printValues("values-initial", processor, count)
    loadPreset(insert)
    printValues("values-after-preset", processor, count)
    setParameters(processor)
    printValues("values-set", processor, count)

    -- The input as the plug-in receives it: the same chain with the plug-in bypassed.
    processor:deactivate()
    export(s, "input")
    processor:activate()
    export(s, "processed")

    if s:save_state("", false, false, false, false, false) ~= 0 then fail("save failed") end
    say("saved", sessionDir .. "/" .. sessionName .. ".ardour")
    close_session()
end

local function reload()
    startEngine()
    local s = load_session(sessionDir, sessionName)
    if not s then say("error", "could not load the session"); os.exit(1) end
    local track = findTrack(s)
    local processor, insert = findInsert(track)
    say("reloaded", insert:plugin(0):name(), "active=" .. tostring(processor:active()))
    printValues("values-reloaded", processor, insert:plugin(0):parameter_count())
    say("last-preset", insert:plugin(0):last_preset().uri, insert:plugin(0):last_preset().label)
    export(s, "processed-reloaded")
    close_session()
end

if mode == "first-start" then say("started", "Ardour's first start") elseif mode == "create" then create() elseif mode == "reload" then reload() else
    say("error", "mode is first-start, create or reload, not " .. mode)
    os.exit(64)
end
