-- Runs inside ardour7-lua, Ardour's headless session tool: Tardimark in a
-- 48 kHz session on the dummy backend, in either plug-in format, through
-- Ardour's own parameter and latency handling.
--
-- Usage: ardour7-lua -- tardimark_session.lua FORMAT PHASE SESSION_FOLDER
-- FORMAT is vst2 or vst3. PHASE:
--   first  a new session: a track with the click region and one Tardimark,
--          which is checked (identity, parameters, latency in both modes, a
--          change picked up while it runs) and left at Samples 1229 in
--          Samples mode; the session is saved (for the exports) and closed.
--   again  another session, after "first": a new instance starts from the
--          remembered values (Samples 1229, Seconds 0.1, Samples mode), then
--          changes them to Samples 3000 and Seconds mode; an instance made
--          after that starts in Seconds mode. Not saved.
-- Prints "ok ..." or "FAIL ..." for each check, "click at N" (phase first),
-- then "done: N failed".

local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local kit = dofile(here .. "session_kit.lua")
local format, phase, folder = arg[1], arg[2], arg[3]
assert(folder and (phase == "first" or phase == "again"),
       "usage: tardimark_session.lua vst2|vst3 first|again SESSION_FOLDER")

-- What differs between the formats as Ardour sees them. Ardour's value of a
-- VST 2.4 parameter is the normalised one (its range is 0 to 1); a VST3
-- parameter's value is the plain one, in the parameter's unit (Samples 0 to
-- 4096, Seconds 0 to 1, the mode 0 or 1). `value` maps a plain value to
-- Ardour's value of that parameter.
local formats = {
    vst2 = {
        type = ARDOUR.PluginType.LXVST,
        unique_id = tostring(0x5674646D),
        names = {"Samples", "Seconds", "Samples Or Seco"},
        value = function(index, plain) return index == 0 and plain / 4096 or plain end,
    },
    vst3 = {
        type = ARDOUR.PluginType.VST3,
        unique_id = "2B8218DBBDE0DFD0BF88C6EBBEA040E9", -- the class ID
        names = {"Samples", "Seconds", "Samples Or Seconds"},
        value = function(_, plain) return plain end,
    },
}
local face = assert(formats[format], "FORMAT is vst2 or vst3")
local SAMPLES, SECONDS, MODE = 0, 1, 2
local SAMPLES_MODE, SECONDS_MODE = 0, 1

-- Ardour keeps parameter values as 32-bit floats.
local function float(x)
    return (string.unpack("<f", string.pack("<f", x)))
end

local function set(proc, index, plain)
    kit.check(string.format("set parameter %d to %g", index, plain),
              ARDOUR.LuaAPI.set_processor_param(proc, index, face.value(index, plain)), true)
end

local function check_values(what, proc, samples, seconds, mode)
    for index, plain in pairs({[SAMPLES] = samples, [SECONDS] = seconds, [MODE] = mode}) do
        kit.check(string.format("%s: parameter %d", what, index),
                  float(ARDOUR.LuaAPI.get_processor_param(proc, index, true)),
                  float(face.value(index, plain)))
    end
end

-- A Tardimark in front of the fader of `track`.
local function insert_tardimark(track)
    local proc = ARDOUR.LuaAPI.new_plugin(Session, "Tardimark", face.type, "")
    assert(not proc:isnil(), "Ardour does not know Tardimark (was it scanned?)")
    kit.check(track:name() .. ": add_processor_by_index", track:add_processor_by_index(proc, 0, nil, true), 0)
    return proc, proc:to_insert()
end

kit.new_session(folder, "tardimark")

if phase == "first" then
    local track = kit.new_track("First")
    local click_at = kit.add_click_region(track)
    local proc, insert = insert_tardimark(track)
    local plugin = insert:plugin(0)
    kit.check("name", plugin:name(), "Tardimark")
    kit.check("maker", plugin:maker(), "Vantorel")
    kit.check("unique ID", plugin:unique_id(), face.unique_id)
    kit.check("parameter count", plugin:parameter_count(), 3)
    for index, name in ipairs(face.names) do
        kit.check("parameter " .. (index - 1) .. " name", plugin:parameter_label(index - 1), name)
    end
    kit.check("instances per insert", insert:get_count(), 1)
    kit.check("insert inputs", insert:natural_input_streams():n_audio(), 2)
    kit.check("insert outputs", insert:natural_output_streams():n_audio(), 2)
    kit.check("insert active", insert:active(), true)

    -- The store is empty: a fresh instance starts at 0, 0, Samples mode.
    check_values("fresh instance", proc, 0, 0, SAMPLES_MODE)
    kit.check_latency("fresh instance", insert, track, 0)

    -- Each change is picked up while the plug-in runs, without reloading it.
    set(proc, SAMPLES, 2048)
    kit.check_latency("Samples 2048", insert, track, 2048)
    set(proc, SECONDS, 0.1)
    kit.check_latency("Seconds 0.1, Samples mode", insert, track, 2048)
    set(proc, MODE, SECONDS_MODE)
    kit.check_latency("Seconds 0.1 at 48 kHz, Seconds mode", insert, track, 4800)
    set(proc, SAMPLES, 1229)
    kit.check_latency("Samples 1229, Seconds mode", insert, track, 4800)
    set(proc, MODE, SAMPLES_MODE)
    kit.check_latency("Samples 1229, Samples mode", insert, track, 1229)

    kit.save()
    print(string.format("click at %d", click_at))
else
    local track = kit.new_track("Again")
    local proc, insert = insert_tardimark(track)
    check_values("new instance", proc, 1229, 0.1, SAMPLES_MODE)
    kit.check_latency("new instance", insert, track, 1229)
    set(proc, SAMPLES, 3000)
    kit.check_latency("Samples 3000", insert, track, 3000)
    set(proc, MODE, SECONDS_MODE)
    kit.check_latency("Seconds mode", insert, track, 4800)

    local track2 = kit.new_track("Later")
    local proc2, insert2 = insert_tardimark(track2)
    check_values("instance made after the changes", proc2, 3000, 0.1, SECONDS_MODE)
    kit.check_latency("instance made after the changes", insert2, track2, 4800)
end

kit.finish()
