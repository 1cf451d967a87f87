package com.koramex.testing;

import java.util.ArrayList;
import java.util.List;

/**
 * Captures the library's platform log lines (tag, priority, text) so that
 * Java tests can check them. While capturing, lines do not reach stderr.
 */
public final class LogProbe {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    /** Priorities in the numbering of the device's system log. */
    public static final int PRIORITY_INFO = 4;
    public static final int PRIORITY_WARN = 5;
    public static final int PRIORITY_ERROR = 6;

    /** One captured line. */
    public static final class Line {
        public final int priority;
        public final String tag;
        public final String text;

        Line(int priority, String tag, String text) {
            this.priority = priority;
            this.tag = tag;
            this.text = text;
        }

        @Override
        public String toString() {
            return priority + "/" + tag + ": " + text;
        }
    }

    private LogProbe() {}

    /** Starts a new capture; what an earlier one held is dropped. */
    public static native void start();

    /** Ends the capture; lines go to stderr again. */
    public static native void stop();

    /** Every line captured since start, in order. */
    public static native Line[] lines();

    /** The captured lines under the tag. */
    public static List<Line> linesWithTag(String tag) {
        List<Line> found = new ArrayList<>();
        for (Line line : lines()) {
            if (line.tag.equals(tag)) {
                found.add(line);
            }
        }
        return found;
    }

    /** Whether a line captured since start holds the text. */
    public static boolean captured(String text) {
        for (Line line : lines()) {
            if (line.text.contains(text)) {
                return true;
            }
        }
        return false;
    }
}
