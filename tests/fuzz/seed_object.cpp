// An object file whose only content is the resource table bpres embeds
// beside it: the fuzz harnesses' seed of a program as bpres reads one.
