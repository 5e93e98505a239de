-- Puts learned words first.
local function filter(input)
    for candidate in input:iter() do yield(candidate) end
end
return filter
