package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * The JNU_ conversions on test records, run inside the binding's frame under
 * the JVM's JNI checks (a leaked local reference fails the run).
 */
public final class JniConversionTest {
    private static final String RECORD = "com/koramex/app/android/jni/ValueRecord";

    public static void main(String[] args) {
        // Refused calls log their VelmaraException; keep those lines off stderr.
        LogProbe.start();
        new TestRun("JniConversionTest")
            .check("gettersReadEachType", () -> {
                ValueRecord r = new ValueRecord();
                r.z = true;
                r.b = -1;
                r.c = '\uffff';
                r.s = Short.MIN_VALUE;
                r.i = Integer.MIN_VALUE;
                r.j = Long.MAX_VALUE;
                r.d = -0.1;
                assertEquals(true, ConversionProbe.getBoolean(r, "z"));
                assertEquals(-1, ConversionProbe.getByte(r, "b"));
                assertEquals('\uffff', ConversionProbe.getChar(r, "c"));
                assertEquals(Short.MIN_VALUE, ConversionProbe.getShort(r, "s"));
                assertEquals(Integer.MIN_VALUE, ConversionProbe.getInt(r, "i"));
                assertEquals(Long.MAX_VALUE, ConversionProbe.getLong(r, "j"));
                assertEquals(-0.1, ConversionProbe.getDouble(r, "d"));
            })
            .check("settersStoreEachType", () -> {
                ValueRecord r = new ValueRecord();
                ConversionProbe.setBoolean(r, "z", true);
                ConversionProbe.setByte(r, "b", 255);
                ConversionProbe.setInt(r, "i", -7);
                ConversionProbe.setLong(r, "j", Long.MIN_VALUE);
                ConversionProbe.setDouble(r, "d", Double.MAX_VALUE);
                assertEquals(true, r.z);
                assertEquals((byte) -1, r.b);
                assertEquals(-7, r.i);
                assertEquals(Long.MIN_VALUE, r.j);
                assertEquals(Double.MAX_VALUE, r.d);
            })
            .check("floatsCrossBitExact", () -> {
                float[] values = {0.1f, -0.0f, Float.MIN_VALUE, Float.MAX_VALUE, 16777217f, Float.NaN};
                ValueRecord r = new ValueRecord();
                for (float value : values) {
                    ConversionProbe.setFloat(r, "f", value);
                    assertEquals(Float.floatToRawIntBits(value), Float.floatToRawIntBits(r.f));
                    assertEquals(Float.floatToRawIntBits(value),
                        Float.floatToRawIntBits(ConversionProbe.getFloat(r, "f")));
                }
            })
            .check("aFieldOfAnotherTypeIsNotFound", () -> {
                ValueRecord r = new ValueRecord();
                r.d = 2.5;
                assertThrows(NoSuchFieldError.class, () -> ConversionProbe.getFloat(r, "d"));
                assertThrows(NoSuchFieldError.class, () -> ConversionProbe.setFloat(r, "d", 1f));
                assertEquals(2.5, r.d);
                assertThrows(NoSuchFieldError.class, () -> ConversionProbe.getInt(r, "missing"));
            })
            .check("nullReferencesAreRefused", () -> {
                ValueRecord r = new ValueRecord();
                assertThrows(VelmaraException.class, () -> ConversionProbe.getStringBytes(r, "str"));
                assertThrows(VelmaraException.class, () -> ConversionProbe.getDoubleArray(r, "values"));
                assertThrows(VelmaraException.class, () -> ConversionProbe.getInt(null, "i"));
                assertThrows(VelmaraException.class, () -> ConversionProbe.setInt(null, "i", 1));
            })
            .check("stringsCrossAsModifiedUtf8", () -> {
                ValueRecord r = new ValueRecord();
                r.str = "";
                assertEquals(0, ConversionProbe.getStringBytes(r, "str").length);
                for (String text : new String[] {"Stra\u00dfe \u6771\u4eac", "Stau \ud83d\ude97", "a\u0000b"}) {
                    r.str = text;
                    byte[] bytes = ConversionProbe.getStringBytes(r, "str");
                    r.str = null;
                    ConversionProbe.setStringBytes(r, "str", bytes);
                    assertEquals(text, r.str);
                }
                byte[] utf8 = "Stra\u00dfe \u6771\u4eac".getBytes(StandardCharsets.UTF_8);
                r.str = "Stra\u00dfe \u6771\u4eac";
                assertTrue(Arrays.equals(utf8, ConversionProbe.getStringBytes(r, "str")),
                    "the same bytes as UTF-8 in the Basic Multilingual Plane");
            })
            .check("doubleArraysAreNewArraysJavaReadsAtOnce", () -> {
                ValueRecord r = new ValueRecord();
                ConversionProbe.setDoubleArray(r, "values", 3);
                double[] first = r.values;
                assertEquals("[0.25, 1.25, 2.25]", Arrays.toString(first));
                assertEquals("[0.25, 1.25, 2.25]", Arrays.toString(ConversionProbe.getDoubleArray(r, "values")));
                ConversionProbe.setDoubleArray(r, "values", 0);
                assertEquals(0, r.values.length);
                assertEquals(0, ConversionProbe.getDoubleArray(r, "values").length);
                assertEquals("[0.25, 1.25, 2.25]", Arrays.toString(first));
            })
            .check("constructorsPassEveryArgumentType", () -> {
                float f = Float.intBitsToFloat(0x3f8ccccd);
                Object[] made = ConversionProbe.constructValues(RECORD, -5, 1L << 40 | 7, f, -2.75, "x\u00e9");
                assertEquals(3, made.length);
                for (Object o : made) {
                    ValueRecord r = (ValueRecord) o;
                    assertEquals(-5, r.i);
                    assertEquals(1L << 40 | 7, r.j);
                    assertEquals(0x3f8ccccd, Float.floatToRawIntBits(r.f));
                    assertEquals(-2.75, r.d);
                    assertEquals("x\u00e9", r.str);
                }
                assertTrue(ConversionProbe.construct(RECORD, "()V") instanceof ValueRecord, "no-argument constructor");
            })
            .check("aMissingConstructorOrClassLeavesTheVmsError", () -> {
                assertThrows(NoSuchMethodError.class, () -> ConversionProbe.construct(RECORD, "(Z)V"));
                assertThrows(NoClassDefFoundError.class, () -> ConversionProbe.construct("com/koramex/Missing", "()V"));
                assertThrows(NoClassDefFoundError.class, () -> ConversionProbe.newArray("com/koramex/Missing", 1));
            })
            .check("objectArraysStartWithNulls", () -> {
                Object[] array = ConversionProbe.newArray(RECORD, 3);
                assertTrue(array instanceof ValueRecord[], "element class");
                assertEquals("[null, null, null]", Arrays.toString(array));
            })
            .check("readingAWideRecordManyTimesLeaksNoReference", () -> {
                assertEquals(200 * WideRecord.SUM, ConversionProbe.readWideRecord(new WideRecord(), 200));
            })
            .check("aLargeStringArrayLeaksNoReference", () -> {
                String[] items = ConversionProbe.stringArray(1000);
                assertEquals(1000, items.length);
                assertEquals("item 0", items[0]);
                assertEquals("item 999", items[999]);
            })
            .check("engineTextIsStandardUtf8", () -> {
                String car = ConversionProbe.engineText("Stau \ud83d\ude97".getBytes(StandardCharsets.UTF_8));
                assertEquals(7, car.length());
                assertEquals("Stau \ud83d\ude97", car);
                assertEquals("\ufffd\ufffd", ConversionProbe.engineText(new byte[] {(byte) 0xFF, (byte) 0xFE}));
                assertEquals("", ConversionProbe.engineText(new byte[0]));
            })
            .finish();
    }
}
