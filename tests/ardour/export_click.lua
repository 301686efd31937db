-- Finds the click in an exported WAV file (32-bit float, two channels, as
-- ardour7-export writes it with "-b float") and checks how far it moved
-- against its place in the session. Runs in ardour7-lua, for its Lua 5.3
-- (string.unpack); no session is opened.
--
-- Usage: ardour7-lua export_click.lua FILE.wav CLICK_AT WANT_OFFSET FRAMES
-- CLICK_AT is the click's sample in the session, WANT_OFFSET the expected
-- signed offset of the exported click against it, FRAMES the expected
-- length of the export. Prints "ok ..." or "FAIL ..." lines and the offset,
-- then "done: N failed".

local path, click_at, want_offset, want_frames = arg[1], tonumber(arg[2]), tonumber(arg[3]),
                                                 tonumber(arg[4])
assert(path and click_at and want_offset and want_frames,
       "usage: export_click.lua FILE.wav CLICK_AT WANT_OFFSET FRAMES")
local failed = 0

local function check(what, got, want)
    if got == want then
        print(string.format("ok   %s = %s", what, tostring(got)))
    else
        failed = failed + 1
        print(string.format("FAIL %s = %s, expected %s", what, tostring(got), tostring(want)))
    end
end

local function finish()
    print(string.format("done: %d failed", failed))
    quit()
end

local file = io.open(path, "rb")
local bytes = file and file:read("a") or ""
if file then file:close() end

-- The RIFF chunks: the format and the samples.
local channels, format, bits, data
if bytes:sub(1, 4) == "RIFF" and bytes:sub(9, 12) == "WAVE" then
    local at = 13
    while at + 8 <= #bytes + 1 do
        local id, size = bytes:sub(at, at + 3), string.unpack("<I4", bytes, at + 4)
        if id == "fmt " then
            format, channels = string.unpack("<I2I2", bytes, at + 8)
            bits = string.unpack("<I2", bytes, at + 22)
            if format == 0xFFFE then format = string.unpack("<I2", bytes, at + 32) end
        elseif id == "data" then
            data = {at + 8, math.min(size, #bytes - at - 7)}
        end
        at = at + 8 + size + size % 2
    end
end
check("export is 32-bit float", format == 3 and bits == 32, true)
check("export channels", channels, 2)
if not (data and format == 3 and bits == 32 and channels == 2) then finish() end

-- Every non-zero sample; the export must hold the click and nothing else.
local frames = data[2] // 8
check("export frames", frames, want_frames)
local found = {}
for frame = 0, frames - 1 do
    local left, right = string.unpack("<ff", bytes, data[1] + 8 * frame)
    if left ~= 0 or right ~= 0 then
        found[#found + 1] = {frame, left, right}
        if #found > 8 then break end
    end
end
check("non-zero frames in the export", #found, 1)
if #found >= 1 then
    local frame, left, right = found[1][1], found[1][2], found[1][3]
    check("exported click, left", left, 0.5)
    check("exported click, right", right, -0.25)
    print(string.format("exported click at %d, %+d samples against the session", frame,
                        frame - click_at))
    check("export offset", frame - click_at, want_offset)
end
finish()
