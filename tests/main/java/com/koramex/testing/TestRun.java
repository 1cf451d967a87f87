package com.koramex.testing;

/**
 * Runs the named checks of one test class in the order given and ends the
 * JVM with the outcome: exit 0 only when at least one check ran and none failed.
 */
public final class TestRun {
    /** One check; any Throwable fails it. */
    public interface Check {
        void run() throws Exception;
    }

    private final String suite;
    private int passed;
    private int failed;

    public TestRun(String suite) {
        this.suite = suite;
    }

    public TestRun check(String name, Check body) {
        try {
            body.run();
            passed++;
            System.out.println("[       OK ] " + suite + "." + name);
        } catch (Throwable t) {
            failed++;
            System.out.println("[  FAILED  ] " + suite + "." + name);
            t.printStackTrace(System.out);
        }
        return this;
    }

    public void finish() {
        System.out.println(suite + ": " + passed + " passed, " + failed + " failed");
        System.out.flush();
        System.exit(failed == 0 && passed > 0 ? 0 : 1);
    }
}
