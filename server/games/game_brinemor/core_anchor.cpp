// Placeholder so the core library has a translation unit before the engine lands.
namespace fish_space { int brinemor_core_anchor = 0; }
