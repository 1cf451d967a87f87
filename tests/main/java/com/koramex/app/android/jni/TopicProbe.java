package com.koramex.app.android.jni;

/** Test-only natives around the log-topic registry. */
public final class TopicProbe {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    private TopicProbe() {}

    /** The level of the topic, registering it as any logging unit would. */
    public static native int level(String topic);

    /** Logs the text under the topic at the level, registering the topic first. */
    public static native void log(String topic, int level, String text);
}
