package com.koramex.app.android.jni;

import static com.koramex.app.android.jni.FrameProbe.JAVA_PENDING_THEN_STANDARD;
import static com.koramex.app.android.jni.FrameProbe.JNI_CALL_FAILS;
import static com.koramex.app.android.jni.FrameProbe.NULL_STRING;
import static com.koramex.app.android.jni.FrameProbe.SUCCEED;
import static com.koramex.app.android.jni.FrameProbe.THROW_NON_STANDARD;
import static com.koramex.app.android.jni.FrameProbe.THROW_STANDARD;
import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.util.List;

/** How a failing native reaches Java: its failure value and exactly one exception. */
public final class JniFrameTest {
    // The report is the engine's own line: its tag, an error on the binding's topic.
    private static final String TAG = "Koramex Velmara";
    private static final String THROWING =
        "LogLevel_Error(VelmaraJNI): Throwing com/koramex/app/android/jni/VelmaraException exception from VelmaraJNI: ";

    /** What a failing native left: its exception and the lines logged under the binding's tag. */
    private static final class Outcome<T> {
        final T error;
        final List<LogProbe.Line> logged;

        Outcome(T error, List<LogProbe.Line> logged) {
            this.error = error;
            this.logged = logged;
        }
    }

    private static <T extends Throwable> Outcome<T> fail(Class<T> type, int route, String message) {
        LogProbe.start();
        try {
            T error = assertThrows(type, () -> FrameProbe.fail(route, message));
            return new Outcome<>(error, LogProbe.linesWithTag(TAG));
        } finally {
            LogProbe.stop();
        }
    }

    public static void main(String[] args) {
        new TestRun("JniFrameTest")
            .check("aStandardExceptionReachesJavaWithItsTextAndOneLogLine", () -> {
                Outcome<VelmaraException> o = fail(VelmaraException.class, THROW_STANDARD, "boom \u00fc");
                assertEquals("boom \u00fc", o.error.getMessage());
                assertEquals(1, o.logged.size());
                assertEquals(LogProbe.PRIORITY_ERROR, o.logged.get(0).priority);
                assertEquals(THROWING + "boom \u00fc\n", o.logged.get(0).text);
            })
            .check("aMessageIsNeverReadAsAFormat", () -> {
                Outcome<VelmaraException> o = fail(VelmaraException.class, THROW_STANDARD, "%s%n");
                assertEquals("%s%n", o.error.getMessage());
                assertEquals(THROWING + "%s%n\n", o.logged.get(0).text);
            })
            .check("theReportFollowsTheHostsLevels", () -> {
                VelmaraJNI host = new VelmaraJNI();
                host.SetTopicLevel("VelmaraJNI", 0);
                try {
                    Outcome<VelmaraException> o = fail(VelmaraException.class, THROW_STANDARD, "quiet");
                    assertEquals("quiet", o.error.getMessage());
                    assertEquals(0, o.logged.size());
                } finally {
                    host.SetTopicLevel("VelmaraJNI", 2);
                }
            })
            .check("aPendingJavaExceptionIsNotReplaced", () -> {
                Outcome<IllegalStateException> o =
                    fail(IllegalStateException.class, JAVA_PENDING_THEN_STANDARD, "first");
                assertEquals("first", o.error.getMessage());
                assertEquals(0, o.logged.size());
            })
            .check("aNonStandardExceptionBecomesVelmaraExceptionAndTheJvmLivesOn", () -> {
                Outcome<VelmaraException> o = fail(VelmaraException.class, THROW_NON_STANDARD, "");
                assertTrue(o.error.getMessage().startsWith("fail: "), o.error.getMessage());
                assertEquals(1, o.logged.size());
                assertEquals(42, FrameProbe.fail(SUCCEED, ""));
            })
            .check("aFailedJniCallLeavesTheVmsError", () -> {
                Outcome<NoClassDefFoundError> o = fail(NoClassDefFoundError.class, JNI_CALL_FAILS, "");
                assertEquals(0, o.logged.size());
            })
            .check("aRefusedNullReferenceBecomesVelmaraException", () -> {
                Outcome<VelmaraException> o = fail(VelmaraException.class, NULL_STRING, "");
                assertTrue(o.error.getMessage().startsWith("fail: "), o.error.getMessage());
            })
            .check("failureValuesPerResultType", () -> {
                assertEquals("int=42 long=42 boolean=true object=ok void", FrameProbe.failureValues(SUCCEED));
                int[] failing = {THROW_STANDARD, JAVA_PENDING_THEN_STANDARD, THROW_NON_STANDARD, JNI_CALL_FAILS, NULL_STRING};
                LogProbe.start();  // keeps the expected throw lines off stderr
                try {
                    for (int route : failing) {
                        assertEquals("int=0! long=0! boolean=false! object=null! void!", FrameProbe.failureValues(route));
                    }
                } finally {
                    LogProbe.stop();
                }
            })
            .finish();
    }
}
