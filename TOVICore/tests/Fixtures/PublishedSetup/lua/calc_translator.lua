-- A calculator for "=1+2".
local function translator(input, seg)
    if input:sub(1, 1) ~= "=" then return end
    local expression = input:sub(2):gsub("[^%d%+%-%*/%.%(%)]", "")
    local ok, value = pcall(load("return " .. expression))
    if ok and value then yield(Candidate("calc", seg.start, seg._end, tostring(value), "")) end
end
return translator
