#pragma once

// Marks a kernel's hot loop to be compiled three times, for the baseline x86-64, x86-64-v3 (AVX2,
// FMA) and x86-64-v4 (AVX-512), with the choice made once at load time for the machine at hand.
// The results agree within float rounding. Sanitizer builds keep the one baseline version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define TAVRIN_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define TAVRIN_KERNEL_CLONES
#endif
