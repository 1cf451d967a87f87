package com.koramex.modules;

import static com.koramex.testing.Assert.assertEquals;

import com.koramex.testing.TestRun;

/**
 * The data paths as the host sets them. The library freezes each path at its
 * first query in the process, so the checks run in this order in one JVM.
 */
public final class FoundationTest {
    public static void main(String[] args) {
        new TestRun("FoundationTest")
            .check("cachePathQueriedBeforeItIsSetStaysEmpty", () -> {
                assertEquals("", FoundationProbe.nativeGetDataCachePath());
                Foundation.nativeSetDataCachePath("/data/cache");
                assertEquals("", FoundationProbe.nativeGetDataCachePath());
            })
            .check("nullPathsAreIgnored", () -> {
                Foundation.nativeSetDataStoragePath("/sdcard/app");
                Foundation.nativeSetDataStoragePath(null);
                Foundation.nativeSetDataCachePath(null);
            })
            .check("storagePathGetsItsOwnSlash", () -> {
                assertEquals("/sdcard/app/", FoundationProbe.nativeGetDataStoragePath());
            })
            .check("storagePathSetAfterTheFirstQueryIsNeverSeen", () -> {
                Foundation.nativeSetDataStoragePath("/elsewhere");
                assertEquals("/sdcard/app/", FoundationProbe.nativeGetDataStoragePath());
            })
            .check("resourceFilesLiveUnderTheStoragePath", () -> {
                assertEquals("/sdcard/app/icons/a.png",
                    FoundationProbe.nativeGetResourceFileName("a.png", "icons"));
            })
            .check("nonAsciiNamesCrossByteForByte", () -> {
                assertEquals("/sdcard/app/Karten/Stra\u00dfe.png",
                    FoundationProbe.nativeGetResourceFileName("Stra\u00dfe.png", "Karten"));
            })
            .finish();
    }
}
