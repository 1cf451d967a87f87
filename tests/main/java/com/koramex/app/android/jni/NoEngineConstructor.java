package com.koramex.app.android.jni;

/** A class that CreateMapEngine cannot construct: it lacks "(JJ)V". */
final class NoEngineConstructor {
    long engineId;
    long supportId;
}
