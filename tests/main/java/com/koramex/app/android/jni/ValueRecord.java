package com.koramex.app.android.jni;

/** A record with one field of each type the conversions know. */
public final class ValueRecord {
    public boolean z;
    public byte b;
    public char c;
    public short s;
    public int i;
    public long j;
    public float f;
    public double d;
    public String str;
    public double[] values;

    public ValueRecord() {}

    public ValueRecord(int i, long j, float f, double d, String str) {
        this.i = i;
        this.j = j;
        this.f = f;
        this.d = d;
        this.str = str;
    }
}
