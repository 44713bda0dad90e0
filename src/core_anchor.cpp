// Anchor of the web service library.
namespace portico { int portico_core_anchor = 0; }
