-- A Lua DSP processor for the Ardour tests: two channels of silence with one
-- click every 4800 samples it runs, 0.5 on the left and -0.25 on the right.
-- The tests bounce 4800 samples of it into a region, which then holds exactly
-- one click (where depends on how long the processor ran before; the tests
-- read its place back from the region). ardour-kit.sh installs it into the
-- isolated user's script folder, where Ardour finds it by its name.
ardour {
    ["type"] = "dsp",
    name = "Tardimark Test Click",
    category = "Utility",
    license = "MIT",
    author = "Tardimark tests",
    description = [[One click every 4800 samples: 0.5 left, -0.25 right.]]
}

local period = 4800
local count = 0 -- samples run since the click before

function dsp_ioconfig()
    return { { audio_in = 2, audio_out = 2 } }
end

function dsp_run(_, outs, n_samples)
    for c = 1, #outs do
        ARDOUR.DSP.memset(outs[c], 0, n_samples)
    end
    local at = 0
    while at < n_samples do
        if count == 0 then
            outs[1]:array()[at + 1] = 0.5
            outs[2]:array()[at + 1] = -0.25
        end
        local step = math.min(n_samples - at, period - count)
        at = at + step
        count = (count + step) % period
    end
end
