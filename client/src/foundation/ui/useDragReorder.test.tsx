import { act, renderHook } from '@testing-library/react';
import type { DragEvent } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { useDragReorder } from './useDragReorder';

const event = () => ({ preventDefault: vi.fn() }) as unknown as DragEvent & { preventDefault: ReturnType<typeof vi.fn> };

describe('useDragReorder', () => {
  it('reports a drop with the dragged item, highlights the target under it, and forgets both at the end', () => {
    const { result } = renderHook(() => useDragReorder<string>());
    const dropped = vi.fn();
    act(() => result.current.source('a').onDragStart(event()));
    expect(result.current.dragging).toBe('a');
    const over = event();
    act(() => result.current.target('b', dropped).onDragOver(over));
    expect(over.preventDefault).toHaveBeenCalled();
    expect(result.current.over).toBe('b');
    act(() => result.current.target('b', dropped).onDrop(event()));
    expect(dropped).toHaveBeenCalledWith('a');
    expect(result.current.over).toBeNull();
    act(() => result.current.source('a').onDragEnd());
    expect(result.current.dragging).toBeNull();
  });

  it('lets a foreign drag pass unless the target catches every drop, and never reports one', () => {
    const { result } = renderHook(() => useDragReorder<string>());
    const dropped = vi.fn();
    const plain = event();
    act(() => result.current.target('zone', dropped).onDragOver(plain));
    expect(plain.preventDefault).not.toHaveBeenCalled();
    const catching = event();
    act(() => result.current.target('row', dropped, { always: true }).onDragOver(catching));
    expect(catching.preventDefault).toHaveBeenCalled();
    expect(result.current.over).toBeNull();
    act(() => result.current.target('row', dropped, { always: true }).onDrop(event()));
    expect(dropped).not.toHaveBeenCalled();
  });

  it('clears the highlight on leaving only where asked, and only its own', () => {
    const { result } = renderHook(() => useDragReorder<string>());
    act(() => result.current.source('a').onDragStart(event()));
    act(() => result.current.target('zone:1', vi.fn(), { clearOnLeave: true }).onDragOver(event()));
    expect(result.current.target('row', vi.fn()).onDragLeave).toBeUndefined();
    act(() => result.current.target('zone:2', vi.fn(), { clearOnLeave: true }).onDragLeave!());
    expect(result.current.over).toBe('zone:1');
    act(() => result.current.target('zone:1', vi.fn(), { clearOnLeave: true }).onDragLeave!());
    expect(result.current.over).toBeNull();
  });
});
