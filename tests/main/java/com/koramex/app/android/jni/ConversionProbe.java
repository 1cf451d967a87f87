package com.koramex.app.android.jni;

/**
 * Test-only natives that run the binding's JNU_ conversions, each inside the
 * binding's frame, on objects the test passes.
 */
public final class ConversionProbe {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    private ConversionProbe() {}

    public static native boolean getBoolean(Object record, String field);

    public static native void setBoolean(Object record, String field, boolean value);

    public static native int getByte(Object record, String field);

    /** Hands the low 8 bits of value to the setter as an unsigned byte. */
    public static native void setByte(Object record, String field, int value);

    public static native char getChar(Object record, String field);

    public static native short getShort(Object record, String field);

    public static native int getInt(Object record, String field);

    public static native void setInt(Object record, String field, int value);

    public static native long getLong(Object record, String field);

    public static native void setLong(Object record, String field, long value);

    public static native float getFloat(Object record, String field);

    public static native void setFloat(Object record, String field, float value);

    public static native double getDouble(Object record, String field);

    public static native void setDouble(Object record, String field, double value);

    /** The bytes the string getter returns (modified UTF-8). */
    public static native byte[] getStringBytes(Object record, String field);

    /** Stores the string the bytes (modified UTF-8) spell. */
    public static native void setStringBytes(Object record, String field, byte[] bytes);

    public static native double[] getDoubleArray(Object record, String field);

    /** Stores a new array of count values: 0.25, 1.25, 2.25 and so on. */
    public static native void setDoubleArray(Object record, String field, int count);

    /** Constructs with no arguments through the class name and the signature. */
    public static native Object construct(String className, String signature);

    /** Constructs through "(IJFDLjava/lang/String;)V", with each constructor helper by turn. */
    public static native Object[] constructValues(String className, int i, long j, float f, double d, String str);

    public static native Object[] newArray(String elementClassName, int length);

    /** A String[] of "item 0" up to "item count-1", made through the engine-text helper. */
    public static native String[] stringArray(int count);

    /** Reads every field of a WideRecord rounds times; returns the sum of what it read. */
    public static native double readWideRecord(Object record, int rounds);

    /** A Java string from the bytes as engine text (standard UTF-8). */
    public static native String engineText(byte[] utf8);
}
