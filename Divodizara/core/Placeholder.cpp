// Placeholder until the library has sources of its own; remove when the first real source lands.
