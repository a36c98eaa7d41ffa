#pragma once

// "practice-sim generate": fills the practice database (PG* variables or --db) with a large
// practice for benchmarks through COPY. The same options and seed give the same rows.
int runGenerate(int argc, char** argv);
