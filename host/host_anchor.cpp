// Anchor of the host stand-in library.
namespace host { int host_support_anchor = 0; }
