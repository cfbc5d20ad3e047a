local sentence = "the quick brown fox jumps over the lazy dog"
local count = 0
for i = 0, 1999999 do
  local text = string.format("%05d", i)
  if text < "50000" then
    count = count + 1
  end
  if text == "12345" then
    count = count + 100
  end
  count = count + string.find(sentence, "lazy", 1, true) - 1
end
result = count
