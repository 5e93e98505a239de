-- Today's date for "rq".
local function translator(input, seg)
    if input == "rq" then
        yield(Candidate("date", seg.start, seg._end, os.date("%Y-%m-%d"), ""))
    end
end
return translator
