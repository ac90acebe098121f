// The commands veltrana-host offers, in the order its overview lists them. To add one, define
// `const Command fooCommand{...}` in its own file and add VST2HOST_COMMAND(foo) here.
// No include guard: the includer defines VST2HOST_COMMAND for each use.
VST2HOST_COMMAND(info)
VST2HOST_COMMAND(render)
VST2HOST_COMMAND(demo)
VST2HOST_COMMAND(snapshot)
VST2HOST_COMMAND(edit)
VST2HOST_COMMAND(validate)
