-- Wireshark dissector for corvid's datagrams on UDP port 8054.
--
--   wireshark -X lua_script:corvid.lua      (or copy it into the Lua plugins
--                                            folder: see README.md beside it)
--
-- Shows each datagram as a corvid receiver reads it, and marks those that a
-- receiver drops or ignores, so a capture tells why a host never saw one.

local Port = 8054

local Broadcast_Data, Directed_Data, Address_Probe = 0, 1, 2
local Kind_Names = {
  [Broadcast_Data] = "Broadcast data",
  [Directed_Data] = "Directed data",
  [Address_Probe] = "Address probe",
}

-- A kind byte alone carries nothing for the host.
local Min_Datagram = 2
-- A receiver takes datagrams into its 2047-byte buffer behind the 29 bytes
-- of header it writes first; anything longer is cut, and so dropped.
local Max_Datagram = 2018
local Probe_Size = 5
local Identifier_At, Identifier_Size = 1, 4

local corvid = Proto("corvid", "corvid datagram (IPX over UDP)")

local fields = {
  kind = ProtoField.uint8("corvid.kind", "Kind", base.DEC, Kind_Names),
  data_length = ProtoField.uint16("corvid.data_length", "Data length", base.DEC),
  data = ProtoField.bytes("corvid.data", "Data"),
  instance = ProtoField.uint32("corvid.instance", "Instance identifier", base.HEX),
  trailing = ProtoField.bytes("corvid.trailing", "Bytes after the identifier"),
  dropped = ProtoField.bool("corvid.dropped", "Dropped by receivers"),
}
corvid.fields = fields

local function note(abbrev, text, group, severity)
  return ProtoExpert.new("corvid." .. abbrev, text, group, severity)
end

local experts = {
  too_short = note("too_short", "Fewer than 2 bytes: receivers drop it",
                   expert.group.MALFORMED, expert.severity.WARN),
  too_long = note("too_long", "Over 2018 bytes: receivers drop it",
                  expert.group.MALFORMED, expert.severity.WARN),
  unknown_kind = note("unknown_kind", "Kind over 2: receivers drop it",
                      expert.group.MALFORMED, expert.severity.WARN),
  probe_short = note("probe.short",
                     "Probe not 5 bytes: ignored (shorter than 5)",
                     expert.group.MALFORMED, expert.severity.WARN),
  probe_long = note("probe.long",
                    "Probe not 5 bytes: longer than a probe, accepted (bytes 1..4 are the identifier)",
                    expert.group.PROTOCOL, expert.severity.NOTE),
  foreign_identifier = note("probe.foreign_identifier",
                            "Identifier has bit 15 or 31 set: no corvid instance sends it",
                            expert.group.PROTOCOL, expert.severity.NOTE),
}
corvid.experts = {
  experts.too_short, experts.too_long, experts.unknown_kind,
  experts.probe_short, experts.probe_long, experts.foreign_identifier,
}

-- Why receivers drop or ignore a datagram long enough to have a kind, in the
-- order they check; nil when they take it.
local function drop_reason(length, kind)
  if length > Max_Datagram then return experts.too_long end
  if kind > Address_Probe then return experts.unknown_kind end
  if kind == Address_Probe and length < Probe_Size then
    return experts.probe_short
  end
  return nil
end

local function dissect_data(buffer, tree, length, kind)
  local data_length = length - 1
  tree:add(fields.data_length, data_length):set_generated()
  if data_length > 0 then tree:add(fields.data, buffer(1)) end
  return string.format("%s, %d bytes", Kind_Names[kind], data_length)
end

-- The identifier's bits 15 and 31 are the top bits of its bytes 1 and 3,
-- least significant byte first.
local function identifier_is_foreign(buffer)
  return buffer(Identifier_At + 1, 1):uint() >= 0x80 or
         buffer(Identifier_At + 3, 1):uint() >= 0x80
end

local function dissect_probe(buffer, tree, length)
  if length < Probe_Size then return "Address probe, " .. length .. " bytes" end
  local identifier = buffer(Identifier_At, Identifier_Size)
  tree:add_le(fields.instance, identifier)
  if identifier_is_foreign(buffer) then
    tree:add_proto_expert_info(experts.foreign_identifier)
  end
  local info = string.format("Address probe, instance 0x%08x", identifier:le_uint())
  if length > Probe_Size and length <= Max_Datagram then
    tree:add(fields.trailing, buffer(Probe_Size))
    tree:add_proto_expert_info(experts.probe_long)
    info = info .. ", " .. length .. " bytes"
  end
  return info
end

local function describe(buffer, tree, length, kind)
  if kind == Address_Probe then return dissect_probe(buffer, tree, length) end
  if kind <= Directed_Data then return dissect_data(buffer, tree, length, kind) end
  return "Unknown kind " .. kind
end

-- The flag is there only on what receivers drop, as Wireshark's own analysis
-- flags are, so that the filter "corvid.dropped" finds just those.
local function mark_dropped(root, reason)
  root:add(fields.dropped, true):set_generated()
  root:add_proto_expert_info(reason)
end

function corvid.dissector(buffer, pinfo, tree)
  -- The reported length counts bytes a short snapshot left out of the capture.
  local length = buffer:reported_len()
  pinfo.cols.protocol = corvid.name
  local root = tree:add(corvid, buffer())
  if length < Min_Datagram then
    local info = "Empty"
    if length > 0 then
      root:add(fields.kind, buffer(0, 1))
      info = "Kind byte alone"
    end
    mark_dropped(root, experts.too_short)
    pinfo.cols.info = info .. " [dropped]"
    return
  end

  local kind = buffer(0, 1):uint()
  root:add(fields.kind, buffer(0, 1))
  local reason = drop_reason(length, kind)
  local info = describe(buffer, root, length, kind)
  if reason then
    mark_dropped(root, reason)
    info = info .. " [dropped]"
  end
  pinfo.cols.info = info
end

DissectorTable.get("udp.port"):add(Port, corvid)
