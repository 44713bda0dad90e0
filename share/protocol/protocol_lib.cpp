// Anchor of the protocol library: the generated message classes are linked from here.
