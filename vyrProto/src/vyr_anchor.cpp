// Anchor of the agent protocol library.
namespace vyr { int vyrproto_anchor = 0; }
