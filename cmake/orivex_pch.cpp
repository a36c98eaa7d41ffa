// The precompiled header's own compile (cmake/OrivexPch.cmake): a target needs one source.
