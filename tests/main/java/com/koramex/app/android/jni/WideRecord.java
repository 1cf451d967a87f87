package com.koramex.app.android.jni;

/** A record of 34 fields, as wide as the widest the natives read. */
public final class WideRecord {
    public int i0 = 1, i1 = 1, i2 = 1, i3 = 1, i4 = 1, i5 = 1, i6 = 1, i7 = 1, i8 = 1, i9 = 1;
    public double d0 = 2, d1 = 2, d2 = 2, d3 = 2, d4 = 2, d5 = 2, d6 = 2, d7 = 2;
    public String s0 = "abc", s1 = "abc", s2 = "abc", s3 = "abc";
    public String s4 = "abc", s5 = "abc", s6 = "abc", s7 = "abc";
    public float f0 = 0.5f, f1 = 0.5f, f2 = 0.5f, f3 = 0.5f;
    public long j0 = 4, j1 = 4;
    public boolean z0 = true, z1 = true;

    /** What one reading of every field sums to: numbers, string lengths, true as 1. */
    public static final double SUM = 10 * 1 + 8 * 2 + 8 * 3 + 4 * 0.5 + 2 * 4 + 2 * 1;
}
