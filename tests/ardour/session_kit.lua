-- Shared by the session scripts that run inside ardour7-lua, Ardour's
-- headless session tool: printed checks, latency polling, and the click
-- region that the export tests look for. Loaded with dofile; returns a table.

local kit = {}

kit.rate = 48000
kit.failed = 0

-- Where the click region starts on the timeline, and the range that
-- ardour-kit.sh turns into the session's export range: one second of
-- silence before the region, so that a shift by the plug-in's latency (at
-- most 4096 samples, or one second in seconds mode) stays inside the range.
kit.region_at = 48000
kit.range_end = 3 * 48000
kit.range_name = "tardimark export"

function kit.check(what, got, want)
    if got == want then
        print(string.format("ok   %s = %s", what, tostring(got)))
    else
        kit.failed = kit.failed + 1
        print(string.format("FAIL %s = %s, expected %s", what, tostring(got), tostring(want)))
    end
end

-- Waits, up to five seconds, until both the insert and its track show
-- `want`, then checks (and prints) what Ardour reports. Ardour reads a
-- plug-in's latency after a processing cycle, so a new value shows up a few
-- blocks after the setting changed.
function kit.check_latency(what, insert, track, want)
    for _ = 1, 250 do
        if insert:signal_latency() == want and track:signal_latency() == want then break end
        ARDOUR.LuaAPI.usleep(20000)
    end
    kit.check(what .. ": plug-in latency", insert:signal_latency(), want)
    kit.check(what .. ": track latency", track:signal_latency(), want)
end

function kit.new_session(folder, name)
    assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy audio backend")
    assert(create_session(folder, name, kit.rate), "Ardour made no session")
    kit.check("session sample rate", Session:nominal_sample_rate(), kit.rate)
end

function kit.new_track(name)
    local track = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                          ARDOUR.TrackMode.Normal, true):front()
    assert(track and not track:isnil(), "Ardour made no track " .. name)
    return track
end

-- Puts one click region on `track` at kit.region_at and adds the export
-- range. The click comes from the test click generator (click_generator.lua),
-- bounced into a 4800-sample stereo region with its fades off, so the click
-- reaches the export unchanged. Returns the click's timeline position.
function kit.add_click_region(track)
    local generator = ARDOUR.LuaAPI.new_luaproc(Session, "Tardimark Test Click")
    assert(not generator:isnil(), "Ardour does not know the test click generator")
    assert(track:add_processor_by_index(generator, 0, nil, true) == 0, "generator not added")
    local region = track:bounce_range(0, 4800, ARDOUR.InterThreadInfo(), generator, true, "click")
    assert(not region:isnil(), "the bounce made no region")
    assert(track:remove_processor(generator, nil, true) == 0, "generator not removed")

    local audio = region:to_audioregion()
    audio:set_fade_in_active(false)
    audio:set_fade_out_active(false)
    local readable = audio:to_readable()
    local shm = ARDOUR.DSP.DspShm(0)
    shm:allocate(4800)
    local buffer = shm:to_float(0)
    local click = nil
    for channel, want in ipairs({0.5, -0.25}) do
        assert(readable:read(buffer, 0, 4800, channel - 1) == 4800, "short region")
        local samples, found = buffer:array(), {}
        for i = 1, 4800 do
            if samples[i] ~= 0 then found[#found + 1] = i - 1 end
        end
        assert(#found == 1 and samples[found[1] + 1] == want,
               string.format("channel %d of the region holds %d clicks", channel, #found))
        assert(click == nil or click == found[1], "the channels click at different samples")
        click = found[1]
    end

    track:playlist():add_region(region, Temporal.timepos_t(kit.region_at), 1, false)
    Session:locations():add_range(Temporal.timepos_t(0), Temporal.timepos_t(kit.range_end)):set_name(kit.range_name)
    kit.check("click region on the timeline", track:playlist():n_regions(), 1)
    return kit.region_at + click
end

function kit.save()
    kit.check("session saved", Session:save_state("", false, false, false, false, false), 0)
end

function kit.finish()
    close_session()
    print(string.format("done: %d failed", kit.failed))
    quit()
end

return kit
